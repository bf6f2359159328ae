#include "engine/engine.h"

#include "catalogue/addresses.h"
#include "download/failure_list.h"
#include "download/folders.h"
#include "download/photo_fetch.h"
#include "download/photo_index.h"
#include "download/photo_list.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "web/paced_wait.h"
#include "web/retry.h"
#include "web/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <string>

namespace engine {
namespace {

constexpr int AfterPhotoWaitMs = 100;

using download::Path;
using download::PathText;

// The account folders a run holds: one copy of the program at a time
// downloads into each, so no photo is saved twice and no index gets two
// headers.
using AccountLocks = std::map<Path, platform::FolderLock>;

// One album of a run: where it goes and what it has done so far.
class AlbumRun {
public:
  AlbumRun(const Configuration& config, const Album& album, const RunOptions& options, const Session& session,
           download::RunFolders& folders, AccountLocks& locks, RunResult& result, RunEvents& events)
      : m_config(config), m_album(album), m_options(options), m_session(session), m_folders(folders),
        m_locks(locks), m_result(result), m_events(events), m_name(web::TrimSpaces(album.servedName)),
        m_shown(std::max(0, web::TextToInt(album.servedCount))) {}

  void Run(int position, int total);

private:
  bool MakeFolder();
  bool HoldAccountFolder();
  void FailAlbum(const Failure& failure);
  void RemoveLeftParts();
  web::TextList PhotosOfList(const Text& listAddress);
  void ReadIndex(download::PhotoIndex& index);
  void Photo(int j, const Text& photo, download::PhotoIndex& index);
  void Failed(int j, const Text& address, const Failure& failure);
  void MoveAside(int j, const Path& damaged);
  void Log(const Text& gbk) { m_events.LogLine(platform::GbkToUtf8(web::EscapeLogLine(gbk))); }

  const Configuration& m_config;
  const Album& m_album;
  const RunOptions& m_options;
  const Session& m_session;
  download::RunFolders& m_folders;
  AccountLocks& m_locks;
  RunResult& m_result;
  RunEvents& m_events;
  const Text m_name;  // GBK, as the log and the failure list name the album
  const int m_shown;  // the photo count the listing showed
  Path m_root;
  Text m_account;
  Text m_folderName;
  AlbumTally m_tally;
  download::PhotoNameRandom m_random;
  bool m_indexWritable = true;
  int m_savedInARow = 0;
};

void AlbumRun::Run(int position, int total) {
  m_events.AlbumStarted(m_album, position, total);
  Log("准备下载相册《"_gbk + m_name + "》\r\n\r\n"_gbk);
  m_root = m_options.saveRootForNextAlbum ? m_options.saveRootForNextAlbum() : Path();
  m_account = download::SafeFolderComponent(platform::Utf8ToGbk(m_options.account));
  m_folderName = m_folders.Claim(m_name, m_album.servedCount, m_album.id, [&](const Text& name) {
    return download::PhotoIndex::AlbumOf(download::AlbumFolderPath(m_root, m_account, name));
  });
  m_tally.folder = download::AlbumFolderPath(m_root, m_account, m_folderName);
  m_result.accountFolder = download::AccountFolderPath(m_root, m_account);
  ++m_result.albums;
  if (!HoldAccountFolder() || !MakeFolder()) return;
  RemoveLeftParts();

  const Text listAddress = catalogue::PhotoListAddress(m_album.photoListAddress);
  const web::TextList photos = PhotosOfList(listAddress);
  // A few times the album's photos at most are read, whatever the indexes hold.
  constexpr std::size_t EntriesPerPhoto = 4;
  constexpr std::size_t FewestEntries = 1000;
  download::PhotoIndex index(m_tally.folder, m_album.id, m_options.skipSaved,
                             std::max(FewestEntries, EntriesPerPhoto * photos.size()));
  if (m_options.skipSaved) ReadIndex(index);
  const int photoCount = static_cast<int>(photos.size());
  for (int j = 1; j <= photoCount && !platform::StopRequested(); ++j) {
    if (!m_options.range.Empty() && !m_options.range.Contains(j)) continue;
    m_events.PhotoStarted(m_album, j, photoCount);
    Photo(j, photos[static_cast<std::size_t>(j - 1)], index);
    if (m_options.stopAfterSaved > 0 && m_savedInARow >= m_options.stopAfterSaved) {
      Log("已连续"_gbk + std::to_string(m_savedInARow) + "张照片已下载过，此相册到此为止\r\n"_gbk);
      break;
    }
  }

  Log("---完成相册《"_gbk + m_folderName + "》下载\r\n\r\n"_gbk);
  Log("其中下载失败："_gbk + std::to_string(m_tally.failed) + "张"_gbk +
      (m_options.skipSaved ? "，跳过已下载："_gbk + std::to_string(m_tally.skipped) + "张"_gbk : Text()) +
      "\r\n\r\n"_gbk);
  m_events.AlbumFinished(m_album, m_tally);
}

bool AlbumRun::HoldAccountFolder() {
  if (m_options.dryRun) return true;
  const Path account = download::AccountFolderPath(m_root, m_account);
  if (m_locks.count(account)) return true;
  platform::FolderLock lock;
  if (download::EnsureDirectory(account) == 1 && lock.TryLock(account) == platform::FolderLock::Result::InUse) {
    Log("文件夹正被另一个程序使用："_gbk + PathText(account) + "，跳过相册《"_gbk + m_name + "》\r\n\r\n"_gbk);
    Failure failure;
    failure.kind = Failure::Kind::FolderInUse;
    failure.path = account;
    FailAlbum(failure);
    return false;
  }
  // A folder that cannot be made or written fails with the album folder.
  m_locks.emplace(account, std::move(lock));
  return true;
}

bool AlbumRun::MakeFolder() {
  if (m_options.dryRun || download::CreateAlbumFolder(m_tally.folder)) return true;
  Log("无法创建相册文件夹："_gbk + PathText(m_tally.folder) + "，跳过此相册\r\n\r\n"_gbk);
  Failure failure;
  failure.kind = Failure::Kind::AlbumFolder;
  failure.path = m_tally.folder;
  FailAlbum(failure);
  return false;
}

// Every photo the album shows counts as failed.
void AlbumRun::FailAlbum(const Failure& failure) {
  m_result.failed += m_shown;
  m_result.failures.push_back({m_album.name, m_name, 0, {}, failure});
  m_tally.failed = m_shown;
  PhotoOutcome outcome;
  outcome.failure = failure;
  m_events.PhotoDone(m_album, outcome);
}

// A photo's temporary file is ".index_n.part": what an earlier run left
// behind when it was killed or lost power. The account folder is held, so no
// other copy is writing one now.
void AlbumRun::RemoveLeftParts() {
  if (m_options.dryRun) return;
  std::error_code error;
  std::vector<Path> left;
  for (std::filesystem::directory_iterator it(m_tally.folder, error), end; !error && it != end; it.increment(error)) {
    if (download::IsTemporaryPhotoName(platform::Utf8OfPath(it->path().filename()))) left.push_back(it->path());
  }
  for (const Path& file : left) {
    std::error_code removed;
    std::filesystem::remove(file, removed);
  }
}

web::TextList AlbumRun::PhotosOfList(const Text& listAddress) {
  const download::PhotoList list = download::FetchPhotoList(m_config, m_session, listAddress);
  if (list.text.empty()) {
    // A failure that another attempt would not mend was not tried again.
    const bool retried = list.failure == platform::transfer::Failure::None || platform::transfer::IsPassing(list.failure);
    Log("照片列表获取失败（状态码 "_gbk + std::to_string(list.status) +
        web::FailureReason(list.failure, list.endedAt, platform::transfer::DefaultBounds().memoryCap) + "）"_gbk +
        (retried ? "，已重试"_gbk + std::to_string(download::PhotoListAttempts) + "次"_gbk : Text()) + "\r\n"_gbk);
  }
  web::TextList photos = download::PhotoAddressesOf(list.text);
  const int photoCount = static_cast<int>(photos.size());
  if (!list.text.empty() && photoCount == 0) {
    Log("照片列表中没有找到照片（状态码 "_gbk + std::to_string(list.status) + "）\r\n"_gbk);
  }
  // Photos the album shows but no list gave are failed photos too.
  if (photoCount == 0 && m_shown > 0) {
    m_result.failed += m_shown;
    m_tally.failed += m_shown;
    Failure failure;
    failure.kind = Failure::Kind::NoPhotoList;
    failure.status = list.status;
    failure.address = listAddress;
    // A list that did not come says why, with the address that refused it.
    if (list.failure != platform::transfer::Failure::None) {
      failure.kind = Failure::Kind::Transfer;
      failure.transfer = list.failure;
      failure.address = list.endedAt;
      failure.cap = platform::transfer::DefaultBounds().memoryCap;
    }
    m_result.failures.push_back({m_album.name, m_name, 0, failure.address, failure});
  }
  if (photoCount > 0 && m_shown != photoCount) {
    Log("相册显示"_gbk + std::to_string(m_shown) + "张，照片列表中找到"_gbk + std::to_string(photoCount) +
        "张\r\n"_gbk);
  }
  return photos;
}

// The album's saved photos of earlier runs under a folder name with another
// photo count count as saved too.
void AlbumRun::ReadIndex(download::PhotoIndex& index) {
  for (const Path& other : m_folders.FoldersOf(download::AccountFolderPath(m_root, m_account), m_album.id)) {
    index.AddEntriesOf(other);
  }
  if (index.EntryLimitReached()) {
    Log("下载记录过长，只读了前"_gbk + std::to_string(index.EntryCount()) + "条："_gbk +
        PathText(m_tally.folder / download::PhotoIndex::FileName) + "\r\n"_gbk);
  }
}

void AlbumRun::Photo(int j, const Text& photo, download::PhotoIndex& index) {
  const Text address = photo.empty() ? Text() : catalogue::PhotoAddress(m_config, photo);
  PhotoOutcome outcome;
  outcome.index = j;
  outcome.address = address;
  if (m_options.skipSaved && !photo.empty()) {
    Path damaged;
    const download::PhotoIndex::Saved saved = index.Check(address, &damaged);
    if (saved == download::PhotoIndex::Saved::Yes) {
      ++m_tally.skipped;
      ++m_result.skipped;
      ++m_savedInARow;
      outcome.status = PhotoStatus::Skipped;
      m_events.PhotoDone(m_album, outcome);
      return;
    }
    if (saved == download::PhotoIndex::Saved::Damaged && !m_options.dryRun) MoveAside(j, damaged);
  }
  m_savedInARow = 0;
  if (m_options.dryRun) {
    // The random part of the name is drawn when the photo is saved.
    outcome.status = PhotoStatus::Planned;
    outcome.file = m_tally.folder / (std::to_string(j) + "_*.jpg");
    m_events.PhotoDone(m_album, outcome);
    return;
  }
  download::FetchedPhoto fetched;
  if (photo.empty()) {
    fetched.failure.kind = Failure::Kind::EmptyAddress;
  } else {
    fetched = download::DownloadPhoto(m_config, m_session, m_tally.folder, j, photo, m_random,
                                      [this](std::uint64_t received) { m_events.BytesInFlight(received, 0); });
  }
  web::PacedWait(AfterPhotoWaitMs);
  if (!fetched.saved) {
    if (platform::StopRequested()) return;
    Failed(j, address, fetched.failure);
    return;
  }
  ++m_tally.saved;
  ++m_result.saved;
  if (!index.Record(address, platform::Utf8OfPath(fetched.file.filename()), fetched.size, fetched.hash) &&
      m_indexWritable) {
    m_indexWritable = false;
    Log("无法写入下载记录："_gbk + PathText(m_tally.folder / download::PhotoIndex::FileName) + "\r\n"_gbk);
  }
  outcome.status = PhotoStatus::Saved;
  outcome.file = fetched.file;
  outcome.bytes = fetched.size;
  m_events.PhotoDone(m_album, outcome);
}

// A saved photo that no longer matches what was saved is fetched again; the
// damaged copy stays (it may be the user's) under a name that no longer
// passes for a photo.
void AlbumRun::MoveAside(int j, const Path& damaged) {
  Path aside;
  for (int n = 1; n <= 100; ++n) {
    aside = damaged;
    aside += n == 1 ? ".damaged" : ".damaged" + std::to_string(n);
    const int moved = platform::MoveToNewName(damaged, aside);
    if (moved == platform::WriteExists) continue;
    if (moved == platform::WriteDone) {
      Log("第"_gbk + std::to_string(j) + "张照片与下载记录不符（已损坏或被改动），已改名为："_gbk + PathText(aside) +
          "，重新下载\r\n"_gbk);
    }
    return;
  }
}

void AlbumRun::Failed(int j, const Text& address, const Failure& failure) {
  ++m_tally.failed;
  ++m_result.failed;
  const Text words = FailureWords(failure);
  if (failure.kind == Failure::Kind::NoFreeName) {
    // A photo whole and checked that found no free name says so apart.
    Log("第"_gbk + std::to_string(j) + "张照片无法写入文件："_gbk + PathText(failure.path) + "\r\n"_gbk);
  } else {
    const Text attempts = failure.attempts > 1 ? "，共尝试"_gbk + std::to_string(failure.attempts) + "次"_gbk : Text();
    Log("第"_gbk + std::to_string(j) + "张照片下载失败，状态码："_gbk + std::to_string(failure.status) +
        (words.empty() ? Text() : "，"_gbk + words) + attempts + "\r\n"_gbk);
  }
  // A refused transfer is listed with where it was refused (the https
  // address a redirect led to, say): the address to look into.
  const bool refusedElsewhere = failure.kind == Failure::Kind::Transfer && !failure.address.empty();
  m_result.failures.push_back({m_album.name, m_name, j, refusedElsewhere ? failure.address : address, failure});
  PhotoOutcome outcome;
  outcome.status = PhotoStatus::Failed;
  outcome.index = j;
  outcome.address = address;
  outcome.failure = failure;
  m_events.PhotoDone(m_album, outcome);
}

void WriteFailureList(const RunOptions& options, RunResult& result, RunEvents& events) {
  const Path root = options.saveRootForNextAlbum ? options.saveRootForNextAlbum() : Path();
  const Path accountFolder =
      download::AccountFolderPath(root, download::SafeFolderComponent(platform::Utf8ToGbk(options.account)));
  std::vector<download::FailureListEntry> entries;
  entries.reserve(result.failures.size());
  for (const FailedPhoto& photo : result.failures) {
    // A tab or a line break in a name would break the list's columns.
    entries.push_back({web::EscapeControls(photo.servedAlbum), photo.index, web::EscapeControls(photo.address),
                       photo.failure.status, web::EscapeControls(FailureWords(photo.failure))});
  }
  result.failureListWritten = download::AppendFailureList(accountFolder, entries);
  if (!result.failureListWritten) {
    events.LogLine(platform::GbkToUtf8(web::EscapeLogLine("无法写入下载失败列表："_gbk + PathText(accountFolder) + "\r\n"_gbk)));
  }
}

} // namespace

std::string CheckSaveLocation(const std::filesystem::path& accountFolder) {
  // Room for one photo at the least; an album of them needs far more, but a
  // disk this full fails at once rather than photo by photo.
  constexpr std::uintmax_t LeastRoom = 1u << 20;
  if (download::EnsureDirectory(accountFolder) != 1) return "无法创建文件夹";
  bool writable = false;
  for (int n = 0; n < 100 && !writable; ++n) {
    const Path probe = accountFolder / (".orlio-write-check-" + std::to_string(n));
    const int fd = platform::OpenFile(probe, platform::OpenMode::CreateNew);
    if (fd < 0) {
      if (errno != EEXIST) break;
      continue;
    }
    platform::CloseFile(fd);
    std::error_code error;
    std::filesystem::remove(probe, error);
    writable = true;
  }
  if (!writable) return "无法在文件夹中写入文件";
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(accountFolder, error);
  if (!error && space.available < LeastRoom) return "磁盘空间不足";
  return {};
}

std::string RunFigures(const RunResult& result) {
  return "共" + std::to_string(result.albums) + "个相册：保存" + std::to_string(result.saved) + "张，失败" +
         std::to_string(result.failed) + "张，跳过" + std::to_string(result.skipped) + "张";
}

std::string FailureListName() { return platform::GbkToUtf8(download::FailureListName()); }

bool PhotoRange::Parse(std::string_view text, PhotoRange& range) {
  range.m_spans.clear();
  auto number = [](std::string_view part, int& value) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size() && value >= 1;
  };
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) return false;  // "1,"
    const std::size_t dash = part.find('-');
    int first = 0;
    int last = 0;
    if (dash == std::string_view::npos) {
      if (!number(part, first)) return false;
      last = first;
    } else if (!number(part.substr(0, dash), first) || !number(part.substr(dash + 1), last) || last < first) {
      return false;
    }
    range.m_spans.emplace_back(first, last);
  }
  return !range.m_spans.empty();
}

bool PhotoRange::Contains(int photo) const {
  return std::any_of(m_spans.begin(), m_spans.end(),
                     [photo](const auto& span) { return photo >= span.first && photo <= span.second; });
}

RunResult DownloadRun(const Configuration& config, const std::vector<Album>& albums, const RunOptions& options,
                      const Session& session, RunControl& control, RunEvents& events) {
  platform::ScopedWorkerContext context(&control.StopFlag(), control.Gate().get());
  RunResult result;
  download::RunFolders folders;
  AccountLocks locks;
  std::vector<const Album*> runnable;
  for (const Album& album : albums) {
    if (!album.NeedsAccess() && !album.servedCount.empty()) runnable.push_back(&album);
  }
  const int total = static_cast<int>(runnable.size());
  for (int k = 0; k < total && !platform::StopRequested(); ++k) {
    AlbumRun(config, *runnable[static_cast<std::size_t>(k)], options, session, folders, locks, result, events)
        .Run(k + 1, total);
  }
  result.stopped = control.StopRequested();
  if (!result.failures.empty() && !options.dryRun) WriteFailureList(options, result, events);
  return result;
}

} // namespace engine
