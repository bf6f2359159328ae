#include "download/album_download.h"

#include "catalogue/addresses.h"
#include "download/folders.h"
#include "download/photo_index.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "web/cookies.h"
#include "web/encoding.h"
#include "web/object_request.h"
#include "web/paced_wait.h"
#include "web/retry.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace download {
namespace {

constexpr int PhotoListAttempts = 10;
constexpr int PhotoListRetryWaitMs = 2000;
constexpr int AfterPhotoWaitMs = 100;
constexpr int StatusOk = 200;
constexpr int StatusNotFound = 404;
constexpr int RandomLimit = 2000;

struct Response {
  ByteBuffer body;  // empty when the object was given a sink of its own
  int status = 0;
  Text headers;
};

// The cookies that responses add to the Browser cookie stay within this
// size: a host that sets more on every reply cannot grow the Cookie header
// until every request is refused.
constexpr std::size_t BrowserCookieCap = 8 * 1024;

// Only the service's own hosts add to it: a redirect to another host does not.
void KeepResponseCookies(model::Window& window, const Configuration& config, const Text& from,
                         const Text& received) {
  if (received.empty() || !catalogue::IsServiceAddress(config, from)) return;
  window.state.UpdateBrowserCookie([&received](Text& held) {
    Text merged = held;
    Text fresh = received;
    web::MergeCookies(merged, fresh);
    if (merged.size() <= BrowserCookieCap) held = std::move(merged);
  });
}

// A GET with the Browser cookie; what the response sets joins the Browser
// cookie under the state's lock, so a fetch that replaced it meanwhile is
// merged into rather than overwritten.
// With an object, the caller reads its body and failure from it.
Response RequestWithBrowserCookie(model::Window& window, const Configuration& config, const Text& address,
                                  platform::HttpRequest* object = nullptr) {
  platform::HttpRequest own;
  if (!object) object = &own;
  Response response;
  Text cookie = window.state.BrowserCookie();
  Text received;
  response.body = web::ObjectRequest(address, 0, {}, &cookie, &received, nullptr, &response.headers,
                                     &response.status, false, nullptr, {}, 0, {}, {},
                                     platform::HttpRequest::CredentialsForProxy, object);
  KeepResponseCookies(window, config, object->FinalAddress(), received);
  return response;
}

using platform::transfer::Failure;

// What a photo's body shows while it streams to disk: its first bytes (a
// picture's signature, or the "<" of a web page) and whether a JPEG reached
// its end marker. Fed chunk by chunk, so nothing of the body is held.
//
// A JPEG that stops before its end marker is cut short although the reply
// delivered every byte it announced, so only the picture's own structure
// shows it: its segments are walked (their lengths skip embedded thumbnails)
// up to the end marker; whatever follows that marker does not matter. A body
// whose structure is not understood is not judged.
class PhotoCheck {
public:
  void Restart() { *this = PhotoCheck(); }

  void Feed(const std::uint8_t* data, std::size_t size) {
    const std::size_t keep = std::min(size, HeadSize - std::min(HeadSize, m_head.size()));
    m_head.insert(m_head.end(), data, data + keep);
    std::size_t i = 0;
    while (i < size && m_state != State::Done && m_state != State::Unjudged) {
      if (m_state == State::Skip) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, size - i));
        i += take;
        m_skip -= take;
        if (m_skip == 0) m_state = m_marker == 0xDA ? State::Scan : State::MarkerStart;
        continue;
      }
      if (m_state == State::Scan) {
        // memchr, not a byte loop: the scan data is nearly all of a photo.
        const void* mark = std::memchr(data + i, 0xFF, size - i);
        if (!mark) return;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data) + 1;
        m_state = State::ScanMarker;
        continue;
      }
      Step(data[i++]);
    }
  }

  bool CutShortJpeg() const { return m_state != State::Done && m_state != State::Unjudged && m_state != State::Soi0 &&
                                     m_state != State::Soi1; }
  const ByteBuffer& Head() const { return m_head; }

private:
  static constexpr std::size_t HeadSize = 64;
  enum class State { Soi0, Soi1, MarkerStart, MarkerByte, Length0, Length1, Skip, Scan, ScanMarker, Done, Unjudged };

  void Step(std::uint8_t b) {
    switch (m_state) {
    case State::Soi0: m_state = b == 0xFF ? State::Soi1 : State::Unjudged; break;
    case State::Soi1: m_state = b == 0xD8 ? State::MarkerStart : State::Unjudged; break;
    case State::MarkerStart: m_state = b == 0xFF ? State::MarkerByte : State::Unjudged; break;
    case State::MarkerByte: Marker(b); break;
    case State::Length0:
      m_length = static_cast<std::uint32_t>(b) << 8;
      m_state = State::Length1;
      break;
    case State::Length1:
      m_length |= b;
      if (m_length < 2) {
        m_state = State::Unjudged;
        break;
      }
      m_skip = m_length - 2;
      m_state = m_skip > 0 ? State::Skip : (m_marker == 0xDA ? State::Scan : State::MarkerStart);
      break;
    case State::ScanMarker:
      // Stuffed FF 00 and restart markers belong to the scan data.
      if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
        m_state = State::Scan;
      } else if (b != 0xFF) {
        Marker(b);
      }
      break;
    default: break;
    }
  }

  void Marker(std::uint8_t b) {
    if (b == 0xFF) return;  // fill bytes
    if (b == 0xD9) {
      m_state = State::Done;
    } else if (b == 0x01 || (b >= 0xD0 && b <= 0xD7)) {
      m_state = State::MarkerStart;
    } else if (b == 0x00 || b == 0xD8) {
      m_state = State::Unjudged;
    } else {
      m_marker = b;
      m_state = State::Length0;
    }
  }

  State m_state = State::Soi0;
  std::uint8_t m_marker = 0;
  std::uint32_t m_length = 0;
  std::uint64_t m_skip = 0;
  ByteBuffer m_head;
};

bool StartsWith(const ByteBuffer& head, std::initializer_list<std::uint8_t> signature, std::size_t at = 0) {
  if (head.size() < at + signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
}

// JPEG, PNG, GIF, WebP or BMP: anything else (JSON, gzip data, a plain-text
// error) is not a photo, whatever its status.
bool IsPicture(const ByteBuffer& head) {
  return StartsWith(head, {0xFF, 0xD8, 0xFF}) || StartsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||
         StartsWith(head, {'G', 'I', 'F', '8'}) ||
         (StartsWith(head, {'R', 'I', 'F', 'F'}) && StartsWith(head, {'W', 'E', 'B', 'P'}, 8)) ||
         StartsWith(head, {'B', 'M'});
}

// The photo's temporary file, checked as it is written.
class PhotoSink : public platform::transfer::FileSink {
public:
  using FileSink::FileSink;
  bool Write(const std::uint8_t* data, std::size_t size) override {
    m_check.Feed(data, size);
    return FileSink::Write(data, size);
  }
  void Restart() override {
    m_check.Restart();
    FileSink::Restart();
  }
  const PhotoCheck& Check() const { return m_check; }

private:
  PhotoCheck m_check;
};

std::uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Gives the checked temporary file its index_random.jpg name under a number
// no file in the folder has yet; when the random draws keep hitting taken
// names, the free numbers are tried in order. The move never replaces a
// file. Returns the path, empty when no name could be taken.
Path NamePhoto(const Path& folder, int index, PhotoNameRandom& random, const PhotoSink& sink, Path& lastTried) {
  constexpr int RandomTries = 64;
  auto tryNumber = [&](int number) -> int {
    lastTried = folder / (std::to_string(index) + "_" + std::to_string(number) + ".jpg");
    return platform::MoveToNewName(sink.Path(), lastTried);
  };
  for (int attempt = 0; attempt < RandomTries; ++attempt) {
    const int result = tryNumber(random.Next());
    if (result == platform::WriteDone) return lastTried;
    if (result == platform::WriteFailed) return {};
  }
  for (int number = 1; number <= RandomLimit; ++number) {
    const int result = tryNumber(number);
    if (result == platform::WriteDone) return lastTried;
    if (result == platform::WriteFailed) return {};
  }
  return {};
}

// One GET of a photo into sink with the Browser cookie.
web::Attempt FetchInto(model::Window& window, const Configuration& config, const Text& address, PhotoSink& sink) {
  platform::HttpRequest object;
  object.SetBodySink(&sink);
  const Response response = RequestWithBrowserCookie(window, config, address, &object);
  web::Attempt attempt;
  attempt.status = response.status;
  attempt.failure = object.Failure();
  attempt.retryAfterSeconds = platform::transfer::RetryAfterSeconds(response.headers);
  return attempt;
}

struct PhotoOutcome {
  bool saved = false;
  Path file;               // where a saved photo lies
  std::uint64_t size = 0;  // and its size in bytes
  bool nameless = false;  // whole and checked, but no free name could be taken
  int status = 0;
  int attempts = 0;
  Text reason;  // the end of the failure line
};

// Fetches photo number index into a temporary file in the folder (a dot
// name no finished photo has), retrying passing failures, checks it and only
// then gives it its photo name. A failure or a stop leaves no file.
PhotoOutcome DownloadPhoto(model::Window& window, const Configuration& config, const Path& folder, int index,
                           const Text& photo, PhotoNameRandom& random) {
  PhotoOutcome outcome;
  std::unique_ptr<PhotoSink> sink;
  for (int n = 0; n < 100 && !(sink && sink->Opened()); ++n) {
    sink = std::make_unique<PhotoSink>(folder / ("." + std::to_string(index) + "_" + std::to_string(n) + ".part"));
  }
  if (!sink->Opened()) {
    outcome.reason = "，无法创建临时文件：文件夹"_gbk + PathText(folder);
    return outcome;
  }
  const Text primary = catalogue::PhotoAddress(config, photo);
  const Text fallback = catalogue::PhotoFallbackAddress(config, photo);
  Text asked = primary;
  web::Attempt last;
  outcome.attempts = web::WithRetries(
      [&] {
        asked = primary;
        web::Attempt attempt = FetchInto(window, config, primary, *sink);
        if (attempt.failure == Failure::None && attempt.status == StatusNotFound) {
          asked = fallback;
          attempt = FetchInto(window, config, fallback, *sink);
        }
        return attempt;
      },
      &last);
  outcome.status = last.status;
  if (last.failure != Failure::None) {
    outcome.reason = web::FailureReason(last.failure, asked, platform::transfer::DefaultBounds().fileCap);
    return outcome;
  }
  if (last.status != StatusOk) return outcome;
  // An error page or an empty, foreign or cut-short body is not a photo.
  const PhotoCheck& check = sink->Check();
  if (sink->Size() == 0) {
    outcome.reason = "，没有收到照片数据"_gbk;
  } else if (web::LooksLikeWebPage(std::string_view(reinterpret_cast<const char*>(check.Head().data()),
                                                     check.Head().size()))) {
    outcome.reason = "，收到的是网页而不是照片"_gbk;
  } else if (!IsPicture(check.Head())) {
    outcome.reason = "，收到的不是图片"_gbk;
  } else if (check.CutShortJpeg()) {
    outcome.reason = "，照片数据不完整"_gbk;
  } else if (!sink->Finish()) {
    outcome.reason = "，无法写入临时文件"_gbk;
  }
  if (!outcome.reason.empty()) return outcome;
  Path tried;
  outcome.file = NamePhoto(folder, index, random, *sink, tried);
  if (outcome.file.empty()) {
    outcome.nameless = true;
    outcome.reason = PathText(tried);
    return outcome;
  }
  sink->Keep();
  outcome.saved = true;
  outcome.size = sink->Size();
  return outcome;
}

// The photo list as text. A zero byte in it would end the text there and
// drop every photo after it, so it reads as a blank.
Text PhotoListText(ByteBuffer body) {
  std::replace(body.begin(), body.end(), std::uint8_t{0}, std::uint8_t{' '});
  return web::Utf8ToText(body);
}

} // namespace

web::TextList PhotoAddressesOf(std::string_view photoList) {
  constexpr std::string_view Left = "ourl:'";
  constexpr std::string_view Right = "',";
  web::TextList photos;
  int searchAt = 1;
  for (;;) {
    const int leftAt = web::FindText(photoList, Left, searchAt, true);
    if (leftAt == -1) break;
    const int valueAt = leftAt + static_cast<int>(Left.size());
    const int rightAt = web::FindText(photoList, Right, valueAt, true);
    if (rightAt == -1) break;
    photos.push_back(web::TrimSpaces(photoList.substr(static_cast<std::size_t>(valueAt - 1),
                                                      static_cast<std::size_t>(rightAt - valueAt))));
    searchAt = rightAt;
  }
  return photos;
}

int PhotoNameRandom::Next() { return NextAt(TickCount()); }

int PhotoNameRandom::NextAt(std::uint32_t tickCount) {
  const std::uint32_t seed = tickCount + m_offset;
  m_offset += 100 + (seed & 0xFFu);
  // The C runtime's generator: one step from the seed.
  const std::uint32_t next = seed * 214013u + 2531011u;
  const int value = static_cast<int>((next >> 16) & 0x7FFFu);
  return 1 + value % RandomLimit;
}

bool IsDeviceName(std::string_view name) {
  // The name up to its first dot, without the blanks that end it: "nul.txt"
  // and "CON " are the devices too.
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  const Text lower = web::LowerAscii(stem);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '0' &&
         lower[3] <= '9';
}

Text SafeFolderComponent(std::string_view name) {
  // Character by character: a byte pair that does not convert as one
  // character could still give a separator (80 2F reads as "€/"), and a
  // control byte (a zero above all) would cut the path short.
  Text safe;
  safe.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = web::CharLength(name, i);
    const char c = name[i];
    // Besides the separators, Windows holds no < > : " | ? * in a name, and
    // "c:x" would be a path on drive C of its own, outside the save root.
    const bool reserved = length == 1 && std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
    if (reserved || static_cast<unsigned char>(c) < 0x20 || !IsWholeCharacter(name, i)) {
      safe += '_';
    } else {
      safe.append(name, i, length);
    }
    i += length;
  }
  // Windows drops the dots and blanks a name ends in ("." and ".." among
  // them), so "a." would be the folder "a". (A trail byte is never 0x2E or
  // 0x20.)
  for (std::size_t i = safe.size(); i > 0 && (safe[i - 1] == '.' || safe[i - 1] == ' '); --i) safe[i - 1] = '_';
  if (safe.empty() || IsDeviceName(safe)) safe.insert(0, "_");
  return safe;
}

Text RunFolders::Claim(std::string_view albumName, std::string_view countText, const Text& albumId,
                       const OwnerOnDisk& ownerOnDisk) {
  Text name = SafeFolderComponent(AlbumFolderName(albumName, countText));
  for (int n = 1;; ++n) {
    const Text folded = web::LowerAscii(name);
    const auto owner = m_owners.find(folded);
    const bool freeInRun = owner == m_owners.end() || owner->second == albumId;
    const std::string onDisk = freeInRun && ownerOnDisk ? ownerOnDisk(name) : std::string();
    if (freeInRun && (onDisk.empty() || onDisk == albumId)) {
      m_owners.emplace(folded, albumId);
      return name;
    }
    const Text suffix = "_" + albumId + (n > 1 ? "_" + std::to_string(n) : Text());
    name = SafeFolderComponent(AlbumFolderName(albumName, countText, suffix));
  }
}

std::vector<std::filesystem::path> RunFolders::FoldersOf(const std::filesystem::path& accountFolder,
                                                         const Text& albumId) {
  if (m_scanned != accountFolder) {
    m_scanned = accountFolder;
    m_onDisk.clear();
    std::error_code error;
    for (std::filesystem::directory_iterator it(accountFolder, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind;
      if (!it->is_directory(kind)) continue;
      std::string album = PhotoIndex::AlbumOf(it->path());
      if (!album.empty()) m_onDisk.emplace(std::move(album), it->path());
    }
  }
  std::vector<std::filesystem::path> folders;
  const auto [first, last] = m_onDisk.equal_range(albumId);
  for (auto it = first; it != last; ++it) folders.push_back(it->second);
  return folders;
}

void DownloadAlbum(model::Window& window, const Configuration& config, const DownloadJob& job, RunFolders& folders,
                   RunTally& tally, bool skipSaved) {
  const Text& countText = job.countText;
  const Text& photoListAddress = job.photoListAddress;
  const Text& albumName = job.albumName;
  const model::Controls& ui = window.ui;
  const model::EditBox& log = ui.编辑框_操作记录;
  ui.标签_进度条比例.SetText({});
  ui.进度条1.SetPosition(0);
  ui.进度条1.SetMaximum(std::max(0, web::TextToInt(countText)));
  log.AppendText("准备下载相册《"_gbk + albumName + "》\r\n\r\n"_gbk);

  const Path root = SaveRoot(ui.编辑框_保存位置.TypedText(), window.state.DefaultSaveFolder());
  const Text account = SafeFolderComponent(window.state.AccountName());
  const Text folderName = folders.Claim(albumName, countText, job.albumId, [&](const Text& name) {
    return PhotoIndex::AlbumOf(AlbumFolderPath(root, account, name));
  });
  const Path folder = AlbumFolderPath(root, account, folderName);
  ++tally.albums;
  const int shown = std::max(0, web::TextToInt(countText));
  if (!CreateAlbumFolder(folder)) {
    log.AppendText("无法创建相册文件夹："_gbk + PathText(folder) + "，跳过此相册\r\n\r\n"_gbk);
    tally.failed += shown;
    tally.failures.push_back({albumName, 0, {}, 0, "，无法创建相册文件夹："_gbk + PathText(folder)});
    return;
  }

  const Text listAddress = catalogue::PhotoListAddress(photoListAddress);
  Text photoList;
  int listStatus = 0;
  for (int attempt = 0; attempt < PhotoListAttempts && !platform::StopRequested(); ++attempt) {
    const Response response = RequestWithBrowserCookie(window, config, listAddress);
    listStatus = response.status;
    photoList = PhotoListText(response.body);
    if (!photoList.empty()) break;
    web::PacedWait(PhotoListRetryWaitMs);
  }
  if (photoList.empty()) {
    log.AppendText("照片列表获取失败（状态码 "_gbk + std::to_string(listStatus) + "），已重试"_gbk +
                   std::to_string(PhotoListAttempts) + "次\r\n"_gbk);
  }

  const web::TextList photos = PhotoAddressesOf(photoList);
  const int photoCount = static_cast<int>(photos.size());
  if (!photoList.empty() && photoCount == 0) {
    log.AppendText("照片列表中没有找到照片（状态码 "_gbk + std::to_string(listStatus) + "）\r\n"_gbk);
  }
  // Photos the album shows but no list gave are failed photos too.
  if (photoCount == 0 && shown > 0) {
    tally.failed += shown;
    tally.failures.push_back({albumName, 0, listAddress, listStatus, "，照片列表中没有照片地址"_gbk});
  }
  if (photoCount > 0 && shown != photoCount) {
    log.AppendText("相册显示"_gbk + std::to_string(shown) + "张，照片列表中找到"_gbk + std::to_string(photoCount) +
                   "张\r\n"_gbk);
  }
  PhotoIndex index(folder, job.albumId, skipSaved);
  if (skipSaved) {
    for (const Path& other : folders.FoldersOf(AccountFolderPath(root, account), job.albumId)) {
      index.AddEntriesOf(other);
    }
  }
  bool indexWritable = true;
  PhotoNameRandom random;
  int failed = 0;
  int skipped = 0;
  for (int j = 1; j <= photoCount && !platform::StopRequested(); ++j) {
    ui.进度条1.SetPosition(j);
    const int position = ui.进度条1.Position();
    ui.标签_进度条比例.SetText(web::PercentText(position, ui.进度条1.Maximum()));
    ui.标签_第多少张照片.SetText(countText + "/" + std::to_string(position));

    const Text& photo = photos[static_cast<std::size_t>(j - 1)];
    const Text address = photo.empty() ? Text() : catalogue::PhotoAddress(config, photo);
    if (skipSaved && !photo.empty() && index.HasSaved(address)) {
      ++skipped;
      ++tally.skipped;
      continue;
    }
    PhotoOutcome outcome;
    if (photo.empty()) {
      outcome.reason = "，照片列表中的地址为空"_gbk;
    } else {
      outcome = DownloadPhoto(window, config, folder, j, photo, random);
    }
    web::PacedWait(AfterPhotoWaitMs);
    if (!outcome.saved && platform::StopRequested()) break;
    if (outcome.saved) {
      ++tally.saved;
      if (!index.Record(address, platform::Utf8OfPath(outcome.file.filename()), outcome.size) && indexWritable) {
        indexWritable = false;
        log.AppendText("无法写入下载记录："_gbk + PathText(folder / PhotoIndex::FileName) + "\r\n"_gbk);
      }
    } else {
      ++failed;
      ++tally.failed;
      // A photo whole and checked that found no free name says so apart.
      const Text reason = outcome.nameless ? "，无法写入文件："_gbk + outcome.reason : outcome.reason;
      const Text attempts =
          outcome.attempts > 1 ? "，共尝试"_gbk + std::to_string(outcome.attempts) + "次"_gbk : Text();
      log.AppendText(outcome.nameless ? "第"_gbk + std::to_string(j) + "张照片无法写入文件："_gbk + outcome.reason +
                                            "\r\n"_gbk
                                      : "第"_gbk + std::to_string(j) + "张照片下载失败，状态码："_gbk +
                                            std::to_string(outcome.status) + reason + attempts + "\r\n"_gbk);
      tally.failures.push_back({albumName, j, address, outcome.status, reason});
    }
    ui.PumpMessages();
  }

  log.AppendText("---完成相册《"_gbk + folderName + "》下载\r\n\r\n"_gbk);
  log.AppendText("其中下载失败："_gbk + std::to_string(failed) + "张"_gbk +
                 (skipSaved ? "，跳过已下载："_gbk + std::to_string(skipped) + "张"_gbk : Text()) + "\r\n\r\n"_gbk);
  ui.标签_第多少张照片.SetText({});
}

} // namespace download
