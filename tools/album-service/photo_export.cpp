/*
 * Copies every photo of every account's albums to DIR/<account>/<album id>/ and writes a
 * tab-separated manifest.tsv at DIR's root, one row per photo. The manifest is built in memory and
 * written last. A failure partway therefore leaves some photos but no manifest. The first failure
 * stops the export and puts a message in error.
 */
#include "tools/album-service/photo_export.h"

#include "platform/files.h"

#include <fstream>
#include <system_error>

namespace album_service {
namespace {

// Truncates any existing file. The stream state checked after the write reports a failure to open
// and a failed write alike.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Primary wins when both flags are set; "none" when the photo is on neither host.
const char* ServedBy(const Photo& photo) {
  if (photo.onPrimary) return "img1";
  if (photo.onFallback) return "img2";
  return "none";
}

} // namespace

bool ExportPhotos(const ServiceData& data, const std::filesystem::path& dir, std::string& error) {
  std::string manifest = "account\talbum_id\talbum_name\tindex\tfile\tbytes\twidth\theight\tserved_by\tphoto_path\n";
  for (const Account& account : data.accounts) {
    for (const Album& album : account.albums) {
      const std::filesystem::path relative = platform::PathOfUtf8(account.name) / std::to_string(album.id);
      std::error_code code;
      // Succeeds if the folder already exists, so exporting twice into one DIR overwrites the
      // earlier files.
      std::filesystem::create_directories(dir / relative, code);
      if (code) {
        error = platform::Utf8OfPath(dir / relative) + ": " + code.message();
        return false;
      }
      // One-based within each album, which gives the manifest's index column.
      int index = 0;
      for (const Photo& photo : album.photos) {
        ++index;
        // Keeps the text after the last slash: "/photo/demo/1001/3.jpg" gives "3.jpg". With no
        // slash, npos + 1 wraps to 0 and the whole path is kept.
        const std::string name = photo.path.substr(photo.path.rfind('/') + 1);
        const std::filesystem::path file = relative / name;
        if (!WriteFile(dir / file, photo.bytes)) {
          error = platform::Utf8OfPath(dir / file) + ": cannot write";
          return false;
        }
        // The file column always uses forward slashes, whatever the platform's separator.
        manifest += account.name + "\t" + std::to_string(album.id) + "\t" + album.name + "\t" + std::to_string(index) +
                    "\t" + account.name + "/" + std::to_string(album.id) + "/" + name + "\t" + std::to_string(photo.bytes.size()) + "\t" +
                    std::to_string(photo.width) + "\t" + std::to_string(photo.height) + "\t" + ServedBy(photo) + "\t" +
                    photo.path + "\n";
      }
    }
  }
  if (!WriteFile(dir / "manifest.tsv", manifest)) {
    error = platform::Utf8OfPath(dir / "manifest.tsv") + ": cannot write";
    return false;
  }
  return true;
}

} // namespace album_service
