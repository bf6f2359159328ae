// The engine driven as a front-end other than the window drives it: values
// in, events and values out, no window at all.
#include "engine/engine.h"

#include "platform/files.h"
#include "tests/support/files_testing.h"
#include "tests/support/pictures.h"
#include "tests/support/service_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using platform::PathOfUtf8;
using testing_support::ReadBytes;
using testing_support::ServiceFixture;

// Every event as one line of text, in order.
class Recorder final : public engine::ListingEvents, public engine::RunEvents {
public:
  // Each event becomes one line that starts with its kind ("log", "progress", "listed", "album",
  // "photo", "finished"), so Lines(prefix) can pull out a single kind or a single album's lines in
  // arrival order.
  void LogLine(std::string_view utf8) override { Add("log " + std::string(utf8)); }
  void Progress(int position, int total) override {
    Add("progress " + std::to_string(position) + "/" + std::to_string(total));
  }
  // Covers are kept by album id as well as logged. An empty cover is stored too, and a second
  // listing of the same id replaces the earlier cover.
  void AlbumListed(const engine::Album& album, const platform::ByteBuffer& cover) override {
    Add("listed " + album.id + (cover.empty() ? "" : " with cover"));
    std::lock_guard lock(m_mutex);
    m_covers[album.id] = cover;
  }
  void AlbumStarted(const engine::Album& album, int position, int total) override {
    Add("album " + album.name + " " + std::to_string(position) + "/" + std::to_string(total));
  }
  void PhotoDone(const engine::Album& album, const engine::PhotoOutcome& outcome) override {
    // The names are indexed by the status's integer value, so their order has to follow the order
    // of the PhotoStatus enumerators.
    static const char* const Status[] = {"saved", "skipped", "failed", "planned"};
    Add("photo " + album.id + "#" + std::to_string(outcome.index) + " " +
        Status[static_cast<int>(outcome.status)]);
    std::lock_guard lock(m_mutex);
    m_outcomes.push_back(outcome);
    // Stop is called from inside the callback when the count equals m_stopAfter, so it fires once.
    // Zero leaves the run alone, and m_control must outlive the run.
    if (m_stopAfter > 0 && static_cast<int>(m_outcomes.size()) == m_stopAfter) m_control->Stop();
  }
  // Only the largest received count is kept, so BytesSeen reports the peak over the whole run
  // rather than a sum. The second argument is ignored.
  void BytesInFlight(std::uint64_t received, std::uint64_t) override {
    std::lock_guard lock(m_mutex);
    m_bytesSeen = std::max(m_bytesSeen, received);
  }
  void AlbumFinished(const engine::Album& album, const engine::AlbumTally& tally) override {
    Add("finished " + album.id + " saved " + std::to_string(tally.saved) + " failed " + std::to_string(tally.failed) +
        " skipped " + std::to_string(tally.skipped));
  }

  // The run is stopped once this many photos are done.
  void StopAfter(int photos, engine::RunControl& control) {
    m_stopAfter = photos;
    m_control = &control;
  }

  // Returns copies of the matching lines in the order they arrived. The empty default prefix
  // matches every line, since any string starts with "".
  std::vector<std::string> Lines(std::string_view prefix = {}) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    for (const std::string& line : m_lines) {
      if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
  }
  // Each accessor copies under the lock, so callers get a consistent snapshot even if events are
  // still arriving.
  std::vector<engine::PhotoOutcome> Outcomes() const {
    std::lock_guard lock(m_mutex);
    return m_outcomes;
  }
  std::map<std::string, platform::ByteBuffer> Covers() const {
    std::lock_guard lock(m_mutex);
    return m_covers;
  }
  std::uint64_t BytesSeen() const {
    std::lock_guard lock(m_mutex);
    return m_bytesSeen;
  }

private:
  // Add is the only way into m_lines, and it takes the same lock as every reader.
  void Add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
  }

  // Mutable so that the const accessors can lock it.
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::vector<engine::PhotoOutcome> m_outcomes;
  std::map<std::string, platform::ByteBuffer> m_covers;
  // Holds the peak `received` value from BytesInFlight, not a running total.
  std::uint64_t m_bytesSeen = 0;
  // Zero means no stop. StopAfter sets this together with m_control.
  int m_stopAfter = 0;
  // Null until StopAfter is called. PhotoDone only uses it when m_stopAfter is positive.
  engine::RunControl* m_control = nullptr;
};

// The ServiceFixture base supplies config and the fake service, built from DemoData unless a
// subclass passes other data. Each test gets its own temporary folder as the save root, and
// `events` records everything the engine reports.
class Engine : public testing::Test, public ServiceFixture {
protected:
  explicit Engine(album_service::ServiceData data = album_service::DemoData()) : ServiceFixture(std::move(data)) {}

  // For account "demo" this gives the album site root followed by "demo/".
  std::string Address(const std::string& account) const { return config.AlbumSiteRoot + account + "/"; }

  // Signed in as the browser would be: the shared store and the document cookie.
  engine::Session SignedIn(const std::string& user) {
    SignInBrowser(user);
    // The Session carries the info from the service's sign-in, after SignInBrowser has set up the
    // cookie side.
    return engine::Session(service.SignIn(user).info);
  }

  // Listing events go to the fixture's `events`, so progress and listing lines show up there.
  engine::Listing List(const engine::Session& session, const std::string& account, engine::ListingOptions options = {}) {
    return engine::ListAlbums(config, Address(account), session, options, events);
  }

  // Every run saves under m_root and downloads for account "demo". Passing true makes a run skip
  // what is already saved, which the resume tests rely on.
  engine::RunOptions Options(bool skipSaved = false) const {
    engine::RunOptions options;
    options.account = "demo";
    options.skipSaved = skipSaved;
    // The root is captured by value, so the callback does not depend on the fixture's address.
    options.saveRootForNextAlbum = [root = m_root] { return root; };
    return options;
  }

  // Albums come back in the order of `ids`, not the listing's order, so a run follows the test's
  // order. An unknown id is dropped, and a repeated id yields the album twice.
  std::vector<engine::Album> Albums(const engine::Listing& listing, std::vector<std::string> ids) const {
    std::vector<engine::Album> chosen;
    for (const std::string& id : ids) {
      for (const engine::Album& album : listing.albums) {
        if (album.id == id) chosen.push_back(album);
      }
    }
    return chosen;
  }

  int PhotoRequests(const std::string& albumPath) const {
    int count = 0;
    // This counts every request the service has seen whose target contains albumPath, adding 1 per
    // true comparison. Taking the count before and after a run gives that run's requests.
    for (const auto& request : service.Requests()) count += request.target.find(albumPath) != std::string::npos;
    return count;
  }

  // The name is converted from UTF-8, so album folders with non-ASCII names resolve on every
  // platform.
  fs::path Folder(const std::string& name) const { return m_root / "demo" / PathOfUtf8(name); }

  Recorder events;
  // m_temporary is declared before m_root, so it is constructed first. m_root's initializer
  // depends on that order.
  testing_support::TemporaryFolder m_temporary{"engine"};
  const fs::path m_root = m_temporary.Path();
};

TEST_F(Engine, AListingGivesEveryAlbumAsAValueWithItsCover) {
  const engine::Session session = SignedIn("demo");
  engine::ListingOptions options;
  options.covers = true;
  const engine::Listing listing = List(session, "demo", options);

  // Asserted first, because the checks below index into albums.
  ASSERT_FALSE(listing.Failed());
  EXPECT_EQ("demo", listing.account);
  ASSERT_EQ(5u, listing.albums.size());
  const engine::Album& first = listing.albums[0];
  EXPECT_EQ("1001", first.id);
  EXPECT_EQ("西湖春游", first.name);
  EXPECT_EQ(6, first.photoCount);
  EXPECT_FALSE(first.NeedsAccess());
  // The locked album is listed, without its photo list.
  EXPECT_EQ("毕业照（2015）", listing.albums[2].name);
  EXPECT_TRUE(listing.albums[2].NeedsAccess());

  // There is one progress event per listed album, numbered from 1 up to the total of 5.
  EXPECT_EQ((std::vector<std::string>{"progress 1/5", "progress 2/5", "progress 3/5", "progress 4/5", "progress 5/5"}),
            events.Lines("progress"));
  EXPECT_EQ(5u, events.Lines("listed").size());
  EXPECT_EQ("log 获取相册《西湖春游》---有6张照片\r\n", events.Lines("log").front());
  // Each cover is a picture that decodes, 1002's from the fallback host.
  const auto covers = events.Covers();
  for (const auto& [id, cover] : covers) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(testing_support::TestPictureDecoder()(cover).has_value());
  }
}

TEST_F(Engine, AListingThatFailsSaysWhy) {
  // Each case pairs an address and a sign-in state with the failure reason the listing must
  // report.
  struct Case {
    const char* what;
    std::string address;
    bool signedIn;
    engine::ListingFailure failure;
  };
  const Case cases[] = {
      {"not an account address", "abc", true, engine::ListingFailure::BadAddress},
      {"not signed in", Address("demo"), false, engine::ListingFailure::NotSignedIn},
      // The subdomain form without "http://": the account name comes out empty.
      {"an address that names no account", "demo.photo.localhost", true, engine::ListingFailure::NoAccount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cookie store is cleared for every case, so a sign-in from an earlier case cannot satisfy
    // the "not signed in" case.
    platform::CookieStore::Instance().Clear();
    // A default-constructed Session stands for no sign-in at all.
    const engine::Session session = c.signedIn ? SignedIn("demo") : engine::Session();
    const engine::Listing listing = engine::ListAlbums(config, c.address, session, {}, events);
    EXPECT_EQ(c.failure, listing.failure);
    EXPECT_TRUE(listing.albums.empty());
  }
}

TEST_F(Engine, ARunSavesEveryPhotoNamesTheFailedOneAndAResumedRunSkipsWhatIsSaved) {
  const engine::Session session = SignedIn("demo");
  const engine::Listing listing = List(session, "demo");
  const std::vector<engine::Album> albums = Albums(listing, {"1005", "1004", "1003"});
  engine::RunControl control;

  const engine::RunResult result = engine::DownloadRun(config, albums, Options(), session, control, events);

  // The locked album is passed over: it has no photo list yet.
  EXPECT_EQ(2, result.albums);
  // 1005 gives 3 saved photos and 1004 gives 11, with its twelfth photo, number 9, failing.
  EXPECT_EQ(3 + 11, result.saved);
  EXPECT_EQ(1, result.failed);
  EXPECT_FALSE(result.stopped);
  ASSERT_EQ(1u, result.failures.size());
  EXPECT_EQ("猫咪日常", result.failures[0].album);
  EXPECT_EQ(9, result.failures[0].index);
  EXPECT_EQ(404, result.failures[0].failure.status);
  EXPECT_EQ((std::vector<std::string>{"album 旅行·云南 1/2", "album 猫咪日常 2/2"}), events.Lines("album"));
  EXPECT_EQ((std::vector<std::string>{"finished 1005 saved 3 failed 0 skipped 0",
                                      "finished 1004 saved 11 failed 1 skipped 0"}),
            events.Lines("finished"));
  // Element 8 is the ninth photo line for 1004, so it belongs to photo 9 when photos are reported
  // in order.
  EXPECT_EQ("photo 1004#9 failed", events.Lines("photo 1004")[8]);
  EXPECT_GT(events.BytesSeen(), 0u);

  // Every saved photo is where its event says, byte for byte the service's.
  for (const engine::PhotoOutcome& outcome : events.Outcomes()) {
    if (outcome.status != engine::PhotoStatus::Saved) continue;
    SCOPED_TRACE(outcome.address);
    const album_service::Album* album =
        service.Data().FindAlbum(outcome.file.parent_path() == Folder("旅行云南3") ? 1005 : 1004);
    ASSERT_NE(nullptr, album);
    EXPECT_EQ(outcome.bytes, fs::file_size(outcome.file));
    // outcome.index counts from 1, so the service's photo list is indexed at index - 1.
    EXPECT_TRUE(ReadBytes(outcome.file) == album->photos[static_cast<std::size_t>(outcome.index - 1)].bytes);
  }
  const std::string failureList = ReadBytes(m_root / "demo" / PathOfUtf8(engine::FailureListName()));
  EXPECT_NE(std::string::npos, failureList.find("猫咪日常\t9\t")) << failureList;

  // Again, skipping what is saved: no photo is asked for but the missing one.
  const int before = PhotoRequests("/photo/demo/");
  Recorder again;
  engine::RunControl secondControl;
  const engine::RunResult second = engine::DownloadRun(config, albums, Options(true), session, secondControl, again);
  // All 14 photos already on disk are skipped, and only photo 9 is fetched again and fails again.
  EXPECT_EQ(0, second.saved);
  EXPECT_EQ(14, second.skipped);
  EXPECT_EQ(1, second.failed);
  // Photo 9 is asked for on both hosts (and again after passing failures,
  // which a 404 is not).
  EXPECT_EQ(before + 2, PhotoRequests("/photo/demo/"));
}

// A resumed run skips only the photos still whole as saved: one overwritten
// with zeros of the same size and one cut short are fetched again, and the
// damaged copies stay beside them under names that pass for no photo.
TEST_F(Engine, AResumedRunFetchesAgainWhatIsDamagedOnDiskAndKeepsTheDamagedCopy) {
  const engine::Session session = SignedIn("demo");
  const std::vector<engine::Album> albums = Albums(List(session, "demo"), {"1005"});
  engine::RunControl control;
  // The first run saves all three photos of 1005, which gives the files the test then damages.
  ASSERT_EQ(3, engine::DownloadRun(config, albums, Options(), session, control, events).saved);
  std::map<int, fs::path> saved;
  // Maps each photo number to its saved path, for example saved[1] for photo 1.
  for (const engine::PhotoOutcome& outcome : events.Outcomes()) saved[outcome.index] = outcome.file;
  const auto rewrite = [](const fs::path& file, const std::string& bytes) {
    const auto before = fs::last_write_time(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    // Later than the save, as any real change is.
    fs::last_write_time(file, before + std::chrono::seconds(2));
  };
  const std::uintmax_t size = fs::file_size(saved[1]);
  // Photo 1 keeps its exact size but holds only zero bytes, so a size check alone would not catch
  // it.
  rewrite(saved[1], std::string(size, '\0'));
  const std::string cut = ReadBytes(saved[2]).substr(0, 100);
  // Photo 2 is cut to its first 100 bytes.
  rewrite(saved[2], cut);

  Recorder again;
  engine::RunControl secondControl;
  const engine::RunResult second = engine::DownloadRun(config, albums, Options(true), session, secondControl, again);
  // Photos 1 and 2 are fetched again, and photo 3 is untouched and skipped.
  EXPECT_EQ(2, second.saved);
  EXPECT_EQ(1, second.skipped);
  const album_service::Album* album = service.Data().FindAlbum(1005);
  for (const engine::PhotoOutcome& outcome : again.Outcomes()) {
    if (outcome.status != engine::PhotoStatus::Saved) continue;
    EXPECT_TRUE(ReadBytes(outcome.file) == album->photos[static_cast<std::size_t>(outcome.index - 1)].bytes);
  }
  fs::path aside = saved[1];
  // Using += appends to the file name itself, giving "<name>.damaged" beside the photo rather than
  // a path component.
  aside += ".damaged";
  EXPECT_EQ(std::string(size, '\0'), ReadBytes(aside));
  aside = saved[2];
  aside += ".damaged";
  EXPECT_EQ(cut, ReadBytes(aside));
  // There is one such log line per damaged photo, and each names where the damaged copy went.
  EXPECT_EQ(2u, again.Lines("log 第").size());
  EXPECT_NE(std::string::npos, again.Lines("log 第1张")[0].find("已改名为：" + platform::Utf8OfPath(saved[1]) + ".damaged"));
}

TEST_F(Engine, ARangeADryRunAndAStopAfterSavedPhotosDoOnlyWhatTheyAsk) {
  const engine::Session session = SignedIn("demo");
  const std::vector<engine::Album> albums = Albums(List(session, "demo"), {"1001"});

  // Photos 2 and 4 to 5 only.
  engine::RunOptions options = Options();
  // Parse reports success as a bool and fills options.range. "2,4-5" selects photos 2, 4 and 5.
  ASSERT_TRUE(engine::PhotoRange::Parse("2,4-5", options.range));
  engine::RunControl control;
  EXPECT_EQ(3, engine::DownloadRun(config, albums, options, session, control, events).saved);
  EXPECT_EQ((std::vector<std::string>{"photo 1001#2 saved", "photo 1001#4 saved", "photo 1001#5 saved"}),
            events.Lines("photo"));

  // A dry run names every photo it would fetch and writes nothing.
  const int before = PhotoRequests("/photo/demo/1001/");
  // The dry run also skips saved photos, so 2, 4 and 5 come out skipped and 1, 3 and 6 come out
  // planned.
  options = Options(true);
  options.dryRun = true;
  Recorder dry;
  engine::RunControl dryControl;
  const engine::RunResult planned = engine::DownloadRun(config, albums, options, session, dryControl, dry);
  EXPECT_EQ(0, planned.saved);
  EXPECT_EQ(3, planned.skipped);
  EXPECT_EQ((std::vector<std::string>{"photo 1001#1 planned", "photo 1001#2 skipped", "photo 1001#3 planned",
                                      "photo 1001#4 skipped", "photo 1001#5 skipped", "photo 1001#6 planned"}),
            dry.Lines("photo"));
  // The dry run makes no request for a photo of 1001.
  EXPECT_EQ(before, PhotoRequests("/photo/demo/1001/"));
  int jpegs = 0;
  // Only .jpg entries are counted. The three come from the first run, so the dry run wrote no
  // photo.
  for (const auto& entry : fs::directory_iterator(Folder("西湖春游6"))) jpegs += entry.path().extension() == ".jpg";
  EXPECT_EQ(3, jpegs);

  // Saved photos in a row end the album: photo 2 is saved, 3 is not.
  options = Options(true);
  // Traced: photo 1 is not on disk and is fetched. Photo 2 is on disk and skipped, which reaches
  // the limit of 1, so the album ends before photo 3.
  options.stopAfterSaved = 1;
  Recorder incremental;
  engine::RunControl incrementalControl;
  const engine::RunResult ended = engine::DownloadRun(config, albums, options, session, incrementalControl, incremental);
  EXPECT_EQ((std::vector<std::string>{"photo 1001#1 saved", "photo 1001#2 skipped"}), incremental.Lines("photo"));
  EXPECT_EQ(1, ended.saved);
}

TEST_F(Engine, AStopEndsTheRunAtOnceWithNothingHalfWritten) {
  const engine::Session session = SignedIn("demo");
  const std::vector<engine::Album> albums = Albums(List(session, "demo"), {"1004", "1005"});
  engine::RunControl control;
  // The recorder calls control.Stop as the second photo completes.
  events.StopAfter(2, control);
  const engine::RunResult result = engine::DownloadRun(config, albums, Options(), session, control, events);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(2, result.saved);
  // Only 1004 is counted; 1005 is never started after the stop.
  EXPECT_EQ(1, result.albums);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder("猫咪日常12"))) names.push_back(entry.path().filename().string());
  // Directory entries are counted; none of them may carry the .part suffix of an unfinished file.
  EXPECT_EQ(3u, names.size()) << "two photos and the index";
  for (const std::string& name : names) EXPECT_FALSE(name.ends_with(".part")) << name;
}

// One copy of the program at a time downloads into an account folder: a
// second says which folder is in use and leaves its albums alone, temporary
// files included; the folder's holder then clears what a killed run left.
TEST_F(Engine, ASecondCopyLeavesAnAccountFolderInUseAlone) {
  const engine::Session session = SignedIn("demo");
  const std::vector<engine::Album> albums = Albums(List(session, "demo"), {"1005"});
  fs::create_directories(Folder("旅行云南3"));
  // These follow the leftover temporary-file pattern, while ".notes.part" below does not and must
  // survive the later cleanup.
  const std::vector<std::string> left = {".2_0.part", ".17_3.part"};
  for (const std::string& name : left) std::ofstream(Folder("旅行云南3") / name) << "left by a killed run";
  std::ofstream(Folder("旅行云南3") / ".notes.part") << "the user's";

  platform::FolderLock other;
  // `other` holds the account folder the way a second running copy would.
  ASSERT_EQ(platform::FolderLock::Result::Held, other.TryLock(m_root / "demo"));
  engine::RunControl control;
  const engine::RunResult refused = engine::DownloadRun(config, albums, Options(), session, control, events);
  EXPECT_EQ(0, refused.saved);
  // All three photos of the refused album count as failed, yet only one failure entry is recorded,
  // and it carries kind FolderInUse.
  EXPECT_EQ(3, refused.failed);
  ASSERT_EQ(1u, refused.failures.size());
  EXPECT_EQ(engine::Failure::Kind::FolderInUse, refused.failures[0].failure.kind);
  EXPECT_EQ("log 文件夹正被另一个程序使用：" + platform::Utf8OfPath(m_root / "demo") + "，跳过相册《旅行·云南》\r\n\r\n",
            events.Lines("log 文件夹")[0]);
  // No photo of 1005 is requested while the folder is held.
  EXPECT_EQ(0, PhotoRequests("/photo/demo/1005/"));
  for (const std::string& name : left) EXPECT_TRUE(fs::exists(Folder("旅行云南3") / name)) << name;

  // Replacing `other` with an empty FolderLock lets go of the folder, so the next run can take it
  // and clear the leftovers.
  other = platform::FolderLock();
  Recorder again;
  engine::RunControl secondControl;
  EXPECT_EQ(3, engine::DownloadRun(config, albums, Options(), session, secondControl, again).saved);
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(Folder("旅行云南3") / name)) << name;
  EXPECT_TRUE(fs::exists(Folder("旅行云南3") / ".notes.part"));
}

// An album named with a tab, a carriage return, a terminal escape and a bell:
// the failure list keeps its five columns, the log shows the bytes escaped.
class EngineWithControlNames : public Engine {
protected:
  // Album 1099 gets two photos. The second is on neither host, so it fails and lands in the
  // failure list with the control-byte name.
  static album_service::ServiceData Data() {
    album_service::ServiceData data = album_service::DemoData();
    // The literal is split after \x07 because "\x07e" would be read as the single hex escape \x7e.
    album_service::Album album = album_service::AlbumWithPhotos(1099, "a\tb\rc\x1B[31md\x07" "e", "demo", 2);
    album.photos[1].onPrimary = false;
    album.photos[1].onFallback = false;
    for (album_service::Account& account : data.accounts) {
      if (account.name == "demo") account.albums.push_back(album);
    }
    return data;
  }
  EngineWithControlNames() : Engine(Data()) {}
};

TEST_F(EngineWithControlNames, ControlBytesInANameBreakNoColumnAndReachNoScreen) {
  const engine::Session session = SignedIn("demo");
  const std::vector<engine::Album> albums = Albums(List(session, "demo"), {"1099"});
  ASSERT_EQ(1u, albums.size());
  engine::RunControl control;
  const engine::RunResult result = engine::DownloadRun(config, albums, Options(), session, control, events);
  EXPECT_EQ(1, result.saved);
  EXPECT_EQ(1, result.failed);

  const std::string list = ReadBytes(m_root / "demo" / PathOfUtf8(engine::FailureListName()));
  std::istringstream lines(list);
  std::vector<std::string> rows;
  // Splitting on '\n' only. An unescaped \r or \t in the name would still show up as extra columns
  // in rows[2].
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(3u, rows.size()) << list;
  // Four tabs mean five columns, so the name's own tab did not add one.
  EXPECT_EQ(4, std::count(rows[2].begin(), rows[2].end(), '\t')) << rows[2];
  EXPECT_TRUE(rows[2].starts_with("a\\tb\\rc\\x1B[31md\\x07e\t2\t")) << rows[2];
  for (const std::string& line : events.Lines("log")) {
    // The trailing CR/LF is trimmed before the check. If a line were all CR/LF, find_last_not_of
    // would return npos, and npos + 1 wraps to 0, giving an empty body.
    const std::string body = line.substr(0, line.find_last_not_of("\r\n") + 1);
    EXPECT_TRUE(std::none_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != ' '; }))
        << line;
  }
  EXPECT_EQ("log 准备下载相册《a\\tb\\rc\\x1B[31md\\x07e》\r\n\r\n", events.Lines("log 准备")[0]);
}

#ifndef _WIN32
// The files the program keeps as its own (the index, the failure list) are
// written only as plain files in their folders: a link planted in their
// place never sends lines elsewhere, and a FIFO never holds the run.
TEST_F(Engine, WhatStandsInPlaceOfTheProgramsOwnFilesIsNeverWrittenThrough) {
  const engine::Session session = SignedIn("demo");
  const std::vector<engine::Album> albums = Albums(List(session, "demo"), {"1005", "1004"});
  const fs::path outside = m_temporary.Path() / "outside.txt";
  std::ofstream(outside) << "untouched";
  fs::create_directories(Folder("旅行云南3"));
  fs::create_directories(Folder("猫咪日常12"));
  // mkfifo returns 0 on success. Opening a FIFO for writing with no reader would block, so the run
  // finishing shows it was never opened that way.
  ASSERT_EQ(0, mkfifo((Folder("旅行云南3") / ".orlio-index.tsv").c_str(), 0600));
  // Both the index of 1004's folder and the failure list are planted as links to `outside`.
  fs::create_symlink(outside, Folder("猫咪日常12") / ".orlio-index.tsv");
  fs::create_symlink(outside, m_root / "demo" / PathOfUtf8(engine::FailureListName()));

  engine::RunControl control;
  const engine::RunResult result = engine::DownloadRun(config, albums, Options(), session, control, events);
  // All 14 photos are still saved; only the program's own files go unwritten.
  EXPECT_EQ(14, result.saved);
  // failureListWritten reports that the failure list was not written through the link.
  EXPECT_FALSE(result.failureListWritten);
  EXPECT_EQ("untouched", ReadBytes(outside));
  const std::vector<std::string> log = events.Lines("log");
  // Checks whether any log line contains the text anywhere, not just at its start.
  const auto logged = [&](const std::string& text) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("无法写入下载记录：" + platform::Utf8OfPath(Folder("旅行云南3") / ".orlio-index.tsv")));
  EXPECT_TRUE(logged("无法写入下载记录：" + platform::Utf8OfPath(Folder("猫咪日常12") / ".orlio-index.tsv")));
  EXPECT_TRUE(logged("无法写入下载失败列表"));
}

// An index line whose file is now a link of the right size is no saved
// photo: the photo is fetched again.
TEST_F(Engine, ALinkInAPhotosPlaceIsNotASavedPhoto) {
  const engine::Session session = SignedIn("demo");
  const std::vector<engine::Album> albums = Albums(List(session, "demo"), {"1005"});
  engine::RunControl control;
  ASSERT_EQ(3, engine::DownloadRun(config, albums, Options(), session, control, events).saved);
  // front() is photo 1, the first outcome reported by the first run.
  const engine::PhotoOutcome first = events.Outcomes().front();
  const fs::path copy = m_temporary.Path() / "copy.jpg";
  fs::copy_file(first.file, copy);
  fs::remove(first.file);
  // The link points to an identical copy, so only its being a link sets it apart from the saved
  // photo.
  fs::create_symlink(copy, first.file);

  Recorder again;
  engine::RunControl secondControl;
  const engine::RunResult second = engine::DownloadRun(config, albums, Options(true), session, secondControl, again);
  // Only photo 1 is fetched again; photos 2 and 3 are skipped as saved.
  EXPECT_EQ(1, second.saved);
  EXPECT_EQ(2, second.skipped);
  EXPECT_EQ("photo 1005#1 saved", again.Lines("photo").front());
}
#endif

} // namespace
