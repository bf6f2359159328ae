// What the program makes of each way the album service can fail: one row per
// fault, each with what must land on disk, the requests that go out and the
// log line that tells the user.
#include "app/frontend/album_list.h"
#include "app/frontend/album_rows.h"
#include "app/frontend/download_jobs.h"
#include "download/photo_index.h"
#include "platform/files.h"
#include "platform/transfer.h"
#include "web/retry.h"

#include "tests/support/files_testing.h"
#include "tests/support/gbk_testing.h"
#include "tests/support/service_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using album_service::Fault;
using platform::PathOfUtf8;
using platform::Text;
using testing_support::ReadBytes;
using testing_support::ServiceFixture;
using testing_support::WaitUntil;

constexpr std::int64_t AlbumId = 1005;  // 旅行·云南, 3 photos
const char* const Photo2Primary = "//photo/demo/1005/2.jpg";
const char* const Photo2Fallback = "/photo/demo/1005/2.jpg";

// The photo files of a folder, grouped by their index (the part before "_").
std::map<int, std::vector<fs::path>> PhotoFiles(const fs::path& folder) {
  std::map<int, std::vector<fs::path>> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = testing_support::NameOf(entry.path());
    if (name == download::PhotoIndex::FileName) continue;
    // Any other dot name is a photo in flight; after a run none may be left.
    EXPECT_FALSE(name.starts_with(".")) << name;
    if (name.starts_with(".")) continue;
    files[std::stoi(name.substr(0, name.find('_')))].push_back(entry.path());
  }
  return files;
}

// One download of album 1005 into a save root of its own, against a fresh
// stand-in service.
class DownloadBench : public ServiceFixture {
public:
  DownloadBench() : ServiceFixture(album_service::DemoData()) {
    m.ui.编辑框_保存位置.SetTypedText(platform::Utf8OfPath(m_root));
    m.state.SetBrowserCookie(service.SignIn("demo").info);
    m.state.SetAccountName("demo");
    const album_service::Album* album = service.Data().FindAlbum(AlbumId);
    const int row = frontend::AddAlbumRow(m.window, std::to_string(AlbumId), platform::Utf8ToGbk(album->name),
                                           album->count, service.PhotoListAddress("demo", AlbumId), std::nullopt);
    m.ui.超级列表框1.SetChecked(row, 1);
    // Small bounds, so that an endless or trickling photo fails in a moment
    // and writes no more than a few MiB.
    platform::transfer::SetDefaultBounds(
        {.fileCap = 4u << 20, .lowSpeedBytes = 1024, .lowSpeedWindow = std::chrono::milliseconds(1000)});
    // Waits before another attempt are counted, not slept.
    web::SetRetryWaiter([this](int ms) {
      std::lock_guard lock(m_waitsMutex);
      m_waits.push_back(ms);
    });
  }
  ~DownloadBench() {
    web::SetRetryWaiter(nullptr);
    platform::transfer::SetDefaultBounds(m_bounds);
  }

  // Runs the download to its completion message, which comes after the last
  // photo; the workers are not stopped, so that another run can follow.
  void Run() {
    const std::size_t before = m.backend.Messages().size();
    frontend::StartDownload(m.window, config);
    ASSERT_TRUE(WaitUntil([&] { return m.backend.Messages().size() > before; }));
    m.workers.Reap();
  }

  fs::path Folder() const { return m_root / "demo" / PathOfUtf8("旅行云南3"); }
  const album_service::Album& Album() const { return *service.Data().FindAlbum(AlbumId); }
  Text Log() const { return m.ui.编辑框_操作记录.GetText(); }

  int RequestsTo(std::string_view host, std::string_view target) const {
    int count = 0;
    for (const auto& request : service.Requests()) count += request.host == host && request.target == target;
    return count;
  }
  int PhotoListRequests() const {
    int count = 0;
    for (const auto& request : service.Requests()) count += request.path.rfind("/list/", 0) == 0;
    return count;
  }

  std::vector<int> RetryWaits() const {
    std::lock_guard lock(m_waitsMutex);
    return m_waits;
  }

private:
  platform::transfer::Bounds m_bounds = platform::transfer::DefaultBounds();
  testing_support::TemporaryFolder m_temporary{"fault-table"};
  const fs::path m_root = m_temporary.Path();
  mutable std::mutex m_waitsMutex;
  std::vector<int> m_waits;
};

struct PhotoRow {
  const char* fault;
  std::vector<Fault> faults;
  int runs;                           // downloads one after another
  std::map<int, int> filesPerPhoto;   // photo index -> files holding it after all runs
  int primaryRequests;                // for photo 2, over all runs
  int fallbackRequests;
  Text logLine;                       // appears in the log; empty: no failure is logged
  Text failedCount;                   // the album's failure summary of the last run
  std::vector<int> waits = {};        // before each further attempt, in ms
};

// Photo 2 of the album misbehaves in each row; photos 1 and 3 are served
// normally and show that the album goes on.
TEST(FaultTable, PhotoReplies) {
  const std::string img1 = "img1.localhost";
  const std::string img2 = "img2.localhost";
  const PhotoRow rows[] = {
      {"200 with an HTML page in place of the photo",
       {Fault::At(img1, Photo2Primary).WithHtmlBody()}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：200，收到的是网页而不是照片\r\n"_gbk, "其中下载失败：1张"_gbk},
      {"200 with an empty body",
       {Fault::At(img1, Photo2Primary).WithStatus(200, "")}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：200，没有收到照片数据\r\n"_gbk, "其中下载失败：1张"_gbk},
      {"200 with JSON in place of the photo",
       {Fault::At(img1, Photo2Primary).WithStatus(200, "{\"code\":403}")}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：200，收到的不是图片\r\n"_gbk, "其中下载失败：1张"_gbk},
      // A connection that breaks is a passing failure: three more attempts.
      {"connection dropped mid-body every time",
       {Fault::At(img1, Photo2Primary).DropAfter(100)}, 1, {{1, 1}, {2, 0}, {3, 1}}, 4, 0,
       "第2张照片下载失败，状态码：0，连接提前关闭，数据不完整，共尝试4次\r\n"_gbk, "其中下载失败：1张"_gbk,
       {1000, 2000, 4000}},
      {"connection dropped twice, then the photo",
       {Fault::At(img1, Photo2Primary).DropAfter(100).ForNext(2)}, 1, {{1, 1}, {2, 1}, {3, 1}}, 3, 0,
       {}, "其中下载失败：0张"_gbk, {1000, 2000}},
      // The request object gives up after its 15 seconds of silence; the
      // next attempt gets the photo.
      {"reply stalls past the request timeout once",
       {Fault::At(img1, Photo2Primary).WithDelay(20000).ForNext(1)}, 1, {{1, 1}, {2, 1}, {3, 1}}, 2, 0,
       {}, "其中下载失败：0张"_gbk, {1000}},
      // The service announces the shortened length: the transfer is whole,
      // the JPEG is not.
      {"JPEG without its end marker",
       {Fault::At(img1, Photo2Primary).TruncateBody()}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：200，照片数据不完整\r\n"_gbk, "其中下载失败：1张"_gbk},
      {"404 on the primary host, 200 on the fallback",
       {Fault::At(img1, Photo2Primary).WithStatus(404)}, 1, {{1, 1}, {2, 1}, {3, 1}}, 1, 1,
       {}, "其中下载失败：0张"_gbk},
      {"404 on both hosts",
       {Fault::At(img1, Photo2Primary).WithStatus(404), Fault::At(img2, Photo2Fallback).WithStatus(404)}, 1,
       {{1, 1}, {2, 0}, {3, 1}}, 1, 1, "第2张照片下载失败，状态码：404\r\n"_gbk, "其中下载失败：1张"_gbk},
      {"403: not asked again",
       {Fault::At(img1, Photo2Primary).WithStatus(403, "forbidden")}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：403\r\n"_gbk, "其中下载失败：1张"_gbk},
      {"500 every time: no second host, four attempts",
       {Fault::At(img1, Photo2Primary).WithStatus(500, "<html>oops</html>")}, 1, {{1, 1}, {2, 0}, {3, 1}}, 4, 0,
       "第2张照片下载失败，状态码：500，共尝试4次\r\n"_gbk, "其中下载失败：1张"_gbk, {1000, 2000, 4000}},
      {"429 every time",
       {Fault::At(img1, Photo2Primary).WithStatus(429, "slow down")}, 1, {{1, 1}, {2, 0}, {3, 1}}, 4, 0,
       "第2张照片下载失败，状态码：429，共尝试4次\r\n"_gbk, "其中下载失败：1张"_gbk, {1000, 2000, 4000}},
      // The 503 is passing: the same run gets the photo.
      {"503 once, then 200",
       {Fault::At(img1, Photo2Primary).WithStatus(503).ForNext(1)}, 1, {{1, 1}, {2, 1}, {3, 1}}, 2, 0,
       {}, "其中下载失败：0张"_gbk, {1000}},
      {"503 with Retry-After: 5, then 200",
       {Fault::At(img1, Photo2Primary).WithStatus(503).WithHeader("Retry-After", "5").ForNext(1)}, 1,
       {{1, 1}, {2, 1}, {3, 1}}, 2, 0, {}, "其中下载失败：0张"_gbk, {5000}},
      // Hostile bodies stop at their bound; the album goes on.
      {"a body that never ends",
       {Fault::At(img1, Photo2Primary).Endless()}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：0，超过上限4MB：http://img1.localhost"_gbk, "其中下载失败：1张"_gbk},
      {"3 GiB announced",
       {Fault::At(img1, Photo2Primary).AnnounceLength(3ull << 30)}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：0，超过上限4MB：http://img1.localhost"_gbk, "其中下载失败：1张"_gbk},
      {"a body that trickles one byte every 100 ms",
       {Fault::At(img1, Photo2Primary).Trickle(100)}, 1, {{1, 1}, {2, 0}, {3, 1}}, 1, 0,
       "第2张照片下载失败，状态码：0，下载太慢（1秒内不足1024字节）\r\n"_gbk, "其中下载失败：1张"_gbk},
      // A second run fetches every photo again under a new name: the first
      // run's files are never replaced.
      {"a second run adds new copies",
       {}, 2, {{1, 2}, {2, 2}, {3, 2}}, 2, 0, {}, "其中下载失败：0张"_gbk},
  };
  for (const PhotoRow& row : rows) {
    SCOPED_TRACE(row.fault);
    DownloadBench bench;
    for (const Fault& fault : row.faults) bench.service.AddFault(fault);
    // A second run without skipping asks first; the answer is to save again.
    bench.m.backend.SetNextAnswers({1});
    for (int run = 0; run < row.runs; ++run) ASSERT_NO_FATAL_FAILURE(bench.Run());
    EXPECT_EQ(static_cast<std::size_t>(row.runs - 1), bench.m.backend.Questions().size());

    const auto files = PhotoFiles(bench.Folder());
    for (const auto& [index, expected] : row.filesPerPhoto) {
      SCOPED_TRACE("photo " + std::to_string(index));
      const auto found = files.find(index);
      const std::size_t count = found == files.end() ? 0 : found->second.size();
      EXPECT_EQ(static_cast<std::size_t>(expected), count);
      // What is written is the photo, byte for byte.
      for (std::size_t k = 0; k < count; ++k) {
        EXPECT_TRUE(ReadBytes(found->second[k]) == bench.Album().photos[static_cast<std::size_t>(index - 1)].bytes);
      }
    }
    EXPECT_EQ(row.primaryRequests, bench.RequestsTo(img1, Photo2Primary));
    EXPECT_EQ(row.fallbackRequests, bench.RequestsTo(img2, Photo2Fallback));
    EXPECT_EQ(row.runs, bench.PhotoListRequests());
    const Text log = bench.Log();
    if (row.logLine.empty()) {
      EXPECT_EQ(Text::npos, log.find("下载失败，"_gbk)) << platform::GbkToUtf8(log);
    } else {
      EXPECT_NE(Text::npos, log.find(row.logLine)) << platform::GbkToUtf8(log);
    }
    EXPECT_NE(Text::npos, log.rfind("---完成相册《旅行云南3》下载\r\n\r\n"_gbk + row.failedCount));
    EXPECT_EQ(row.waits, bench.RetryWaits());
  }
}

struct ListRow {
  const char* fault;
  std::optional<Fault> fault2;
  bool signedIn;
  int runs;
  int listRequests;  // over all runs
  int photosOnDisk;  // files after all runs
  Text logLine;
};

TEST(FaultTable, PhotoListReplies) {
  const ListRow rows[] = {
      {"refused without the sign-in cookie (403)", std::nullopt, false, 1, 1, 0,
       "照片列表中没有找到照片（状态码 403）\r\n"_gbk},
      {"503 on all ten attempts, then 200 on the next run",
       Fault::Matching("photo.localhost", "^/list/").WithStatus(503).ForNext(10), true, 2, 11, 3,
       "照片列表获取失败（状态码 503），已重试10次\r\n"_gbk},
  };
  for (const ListRow& row : rows) {
    SCOPED_TRACE(row.fault);
    DownloadBench bench;
    if (!row.signedIn) bench.m.state.SetBrowserCookie("");
    if (row.fault2) bench.service.AddFault(*row.fault2);
    for (int run = 0; run < row.runs; ++run) ASSERT_NO_FATAL_FAILURE(bench.Run());

    EXPECT_EQ(row.listRequests, bench.PhotoListRequests());
    std::size_t files = 0;
    for (const auto& [index, paths] : PhotoFiles(bench.Folder())) files += paths.size();
    EXPECT_EQ(static_cast<std::size_t>(row.photosOnDisk), files);
    EXPECT_NE(Text::npos, bench.Log().find(row.logLine)) << platform::GbkToUtf8(bench.Log());
  }
}

// The demo account's home page asks for a sign-in; without one the listing
// must say so instead of ending with no albums in silence.
TEST(FaultTable, HomePageAsksForASignIn) {
  const struct {
    const char* fault;
    std::optional<Fault> fault2;
    Text logLine;
    std::size_t homePageRequests;
  } rows[] = {
      {"not signed in: 请先登录", std::nullopt,
       "账号主页中没有相册列表地址：未登录或登录已过期，请先在登录页登录后再获取相册\r\n"_gbk, 1},
      // A passing failure is asked again three times.
      {"home page refused (500)", Fault::At("photo.localhost", "/demo/").WithStatus(500),
       "账号主页获取失败（状态码 500，共尝试4次）\r\n"_gbk, 4},
      {"home page not found (404): not asked again", Fault::At("photo.localhost", "/demo/").WithStatus(404),
       "账号主页获取失败（状态码 404）\r\n"_gbk, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    ServiceFixture f(album_service::DemoData());
    if (row.fault2) f.service.AddFault(*row.fault2);
    f.m.ui.编辑框_号码.SetText(f.config.AlbumSiteRoot + "demo/");
    frontend::StartAlbumFetch(f.m.window, f.config);
    ASSERT_TRUE(WaitUntil([&] { return f.m.ui.按钮_获取相册封面.IsEnabled(); }));
    f.m.workers.Reap();

    const Text log = f.m.ui.编辑框_操作记录.GetText();
    EXPECT_NE(Text::npos, log.find(row.logLine)) << platform::GbkToUtf8(log);
    EXPECT_NE(Text::npos, log.find("-----获取完毕,共计0个"_gbk));
    EXPECT_EQ(0, f.m.ui.超级列表框1.RowCount());
    EXPECT_TRUE(f.m.backend.Messages().empty());
    // Only the home page went out: without an address no script is asked for.
    ASSERT_EQ(row.homePageRequests, f.service.Requests().size());
    for (const auto& request : f.service.Requests()) EXPECT_EQ("/demo/", request.path);
  }
}

// One album record of the form the service writes.
std::string Record(int id) {
  const std::string n = std::to_string(id);
  return "{id:" + n + ",name:'album " + n + "',s:0,count:1,t:'0',lurl:'5/c.jpg',dmt:0,purl:'photo.localhost/p/" + n +
         ".js'}";
}

// The album-list script: a passing failure is asked again, and a script that
// cannot be had is named in the log instead of a silent empty list.
TEST(FaultTable, AlbumListScriptReplies) {
  const std::string script = "/albums/demo.js";
  const struct {
    const char* fault;
    Fault fault2;
    int rows;
    int scriptRequests;
    Text logLine;  // empty: no failure line
    std::vector<int> waits;
  } rows[] = {
      {"503 once, then the script", Fault::At("photo.localhost", script).WithStatus(503).ForNext(1), 5, 2, {},
       {1000}},
      {"dropped mid-body twice, then the script", Fault::At("photo.localhost", script).DropAfter(10).ForNext(2), 5, 3,
       {}, {1000, 2000}},
      {"500 every time", Fault::At("photo.localhost", script).WithStatus(500), 0, 4,
       "相册列表脚本获取失败（状态码 500，共尝试4次）\r\n"_gbk, {1000, 2000, 4000}},
      {"403: not asked again", Fault::At("photo.localhost", script).WithStatus(403), 0, 1,
       "相册列表脚本获取失败（状态码 403）\r\n"_gbk, {}},
      {"reset every time", Fault::At("photo.localhost", script).DropAfter(10), 0, 4,
       "相册列表脚本获取失败（连接提前关闭，数据不完整，共尝试4次）\r\n"_gbk, {1000, 2000, 4000}},
      {"endless: stopped at the memory cap, not asked again", Fault::At("photo.localhost", script).Endless(), 0, 1,
       "相册列表脚本获取失败（超过上限1MB：http://photo.localhost:"_gbk, {}},
      {"a web page in place of the script",
       Fault::At("photo.localhost", script).WithStatus(200, "\r\n <html><body>请先登录</body></html>"), 0, 1,
       "相册列表地址回复的是网页，不是相册列表脚本（状态码 200）\r\n"_gbk, {}},
      {"records none of which can be read",
       Fault::At("photo.localhost", script).WithStatus(200, std::string(30000, 'x').replace(0, 3, "id:")), 0, 1,
       "相册列表脚本中有相册记录，但一条也读不出（状态码 200）\r\n"_gbk, {}},
      {"a NUL byte inside the second of three records, a line of id: ten thousand times",
       Fault::At("photo.localhost", script)
           .WithStatus(200, "var g_albums = [\n" + Record(1) + ",\n" + Record(2).replace(12, 1, 1, '\0') + ",\n" +
                                [] {
                                  std::string line;
                                  for (int i = 0; i < 10000; ++i) line += "id:";
                                  return line;
                                }() +
                                "\n" + Record(3) + "\n];\n"),
       3, 1, {}, {}},
  };
  const platform::transfer::Bounds bounds = platform::transfer::DefaultBounds();
  platform::transfer::SetDefaultBounds({.memoryCap = 1u << 20});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    ServiceFixture f(album_service::DemoData());
    std::vector<int> waits;
    std::mutex waitsMutex;
    web::SetRetryWaiter([&](int ms) {
      std::lock_guard lock(waitsMutex);
      waits.push_back(ms);
    });
    f.SignInBrowser("demo");
    f.service.AddFault(row.fault2);
    f.m.ui.编辑框_号码.SetText(f.config.AlbumSiteRoot + "demo/");
    frontend::StartAlbumFetch(f.m.window, f.config);
    ASSERT_TRUE(WaitUntil([&] { return f.m.ui.按钮_获取相册封面.IsEnabled(); }));
    f.m.workers.Reap();
    web::SetRetryWaiter(nullptr);

    const Text log = f.m.ui.编辑框_操作记录.GetText();
    EXPECT_EQ(row.rows, f.m.ui.超级列表框1.RowCount());
    int scriptRequests = 0;
    for (const auto& request : f.service.Requests()) scriptRequests += request.path == script;
    EXPECT_EQ(row.scriptRequests, scriptRequests);
    if (row.logLine.empty()) {
      EXPECT_EQ(Text::npos, log.find("获取失败"_gbk)) << platform::GbkToUtf8(log);
    } else {
      EXPECT_NE(Text::npos, log.find(row.logLine)) << platform::GbkToUtf8(log);
    }
    EXPECT_EQ(row.waits, waits);
  }
  platform::transfer::SetDefaultBounds(bounds);
}

// What the service's replies put into the Browser cookie, and where a photo
// path may send a request: only the service's own hosts, and within bounds.
TEST(FaultTable, NoReplyCanGrowOrRedirectTheUsersCookie) {
  const std::string img1 = "img1.localhost";
  {
    SCOPED_TRACE("ten cookies of 1 KB on every photo reply");
    DownloadBench bench;
    Fault greedy = Fault::Matching(img1, "^//photo/demo/1005/");
    for (int i = 0; i < 10; ++i) greedy.WithHeader("Set-Cookie", "BIG" + std::to_string(i) + "=" + std::string(1000, 'x'));
    bench.service.AddFault(greedy);
    const Text before = bench.m.state.BrowserCookie();
    ASSERT_NO_FATAL_FAILURE(bench.Run());
    EXPECT_LE(bench.m.state.BrowserCookie().size(), 8u * 1024);
    EXPECT_NE(Text::npos, bench.m.state.BrowserCookie().find(before));
    std::size_t files = 0;
    for (const auto& [index, paths] : PhotoFiles(bench.Folder())) files += paths.size();
    EXPECT_EQ(3u, files);
  }
  {
    SCOPED_TRACE("a redirect to another host that sets a cookie");
    DownloadBench bench;
    const std::string elsewhere = "http://evil.localhost:" + std::to_string(bench.port) + "/p.jpg";
    bench.service.AddFault(Fault::At(img1, Photo2Primary).WithStatus(302).WithHeader("Location", elsewhere));
    bench.service.AddFault(Fault::At("evil.localhost", "/p.jpg")
                               .WithStatus(200, bench.Album().photos[1].bytes)
                               .WithHeader("Set-Cookie", "EVIL=1"));
    ASSERT_NO_FATAL_FAILURE(bench.Run());
    EXPECT_EQ(Text::npos, bench.m.state.BrowserCookie().find("EVIL"));
  }
  {
    SCOPED_TRACE("a photo path that names another host");
    DownloadBench bench;
    bench.service.AddFault(Fault::Matching("photo.localhost", "^/list/demo/1005").WithStatus(200, "ourl:'3@evil.localhost/p.jpg',"));
    ASSERT_NO_FATAL_FAILURE(bench.Run());
    bool askedElsewhere = false;
    bool askedPhotoHost = false;
    for (const auto& request : bench.service.Requests()) {
      askedElsewhere |= request.host == "evil.localhost";
      askedPhotoHost |= request.host == img1 && request.target == "/@evil.localhost/p.jpg";
    }
    EXPECT_FALSE(askedElsewhere);
    EXPECT_TRUE(askedPhotoHost);
  }
}

} // namespace
