/*
 * Writes a run's failed photos to the account folder's failure list: a dated header, a column
 * header, then one tab-separated UTF-8 line for each photo. Each call appends to whatever the file
 * already holds.
 */
#include "download/failure_list.h"

#include "download/folders.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <ctime>
#include <string>

namespace download {

web::Text FailureListName() { return "下载失败列表.txt"_gbk; }

bool AppendFailureList(const std::filesystem::path& accountFolder, const std::vector<FailureListEntry>& failures) {
  // When the account folder cannot be made, nothing is written and the caller gets false.
  if (EnsureDirectory(accountFolder) != 1) return false;
  const std::time_t now = std::time(nullptr);
  char date[32] = {};
  // The header uses local time, so runs in one file read in the user's own clock.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::string text = std::string("== ") + date + " ==\n";
  text += platform::GbkToUtf8("相册\t序号\t地址\t状态码\t原因\n"_gbk);
  for (const FailureListEntry& photo : failures) {
    text += platform::GbkToUtf8(photo.album) + "\t" + std::to_string(photo.index) + "\t" +
            platform::GbkToUtf8(photo.address) + "\t" + std::to_string(photo.status) + "\t" +
            platform::GbkToUtf8(photo.reason) + "\n";
  }
  return platform::AppendToFile(accountFolder / platform::NativePath(FailureListName()), platform::ToBytes(text));
}

} // namespace download
