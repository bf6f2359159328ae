#include "app/frontend/album_list.h"
#include "app/frontend/album_rows.h"
#include "app/frontend/download_jobs.h"
#include "download/folders.h"
#include "download/photo_index.h"
#include "platform/files.h"
#include "web/retry.h"

#include "tests/support/files_testing.h"
#include "tests/support/gbk_testing.h"
#include "tests/support/service_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using album_service::Fault;
using platform::PathOfUtf8;
using platform::Text;
using testing_support::ReadBytes;
using testing_support::ServiceFixture;
using testing_support::WaitUntil;

// The finished photos of a folder by index, one each.
std::map<int, fs::path> PhotoFiles(const fs::path& folder) {
  std::map<int, fs::path> files;
  for (const auto& [index, paths] : testing_support::PhotosByIndex(folder)) files[index] = paths.back();
  return files;
}

std::vector<std::string> TemporaryFiles(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = testing_support::NameOf(entry.path());
    if (name.ends_with(".part")) names.push_back(name);
  }
  return names;
}

class AlbumDownload : public testing::Test, public ServiceFixture {
protected:
  explicit AlbumDownload(album_service::ServiceData data = album_service::DemoData())
      : ServiceFixture(std::move(data)) {
    m.ui.编辑框_保存位置.SetTypedText(platform::Utf8OfPath(m_root));
    const album_service::SessionCookies cookies = service.SignIn("demo");
    m.state.SetBrowserCookie(cookies.info);
    m.state.SetAccountName("demo");
  }
  // A row as the listing adds it, for an album of the service.
  void AddRow(std::int64_t albumId, bool ticked = true, std::string account = "demo") {
    const album_service::Album* album = service.Data().FindAlbum(albumId);
    ASSERT_NE(nullptr, album);
    const int row = frontend::AddAlbumRow(m.window, std::to_string(albumId), platform::Utf8ToGbk(album->name),
                                           album->count, service.PhotoListAddress(account, albumId), std::nullopt);
    m.ui.超级列表框1.SetChecked(row, ticked ? 1 : 0);
  }

  // One run, to its completion message; another run may follow.
  void Download() {
    const std::size_t messages = m.backend.Messages().size();
    frontend::StartDownload(m.window, config);
    ASSERT_TRUE(WaitUntil([&] { return m.backend.Messages().size() > messages; }));
    m.workers.Reap();
  }

  fs::path AlbumFolder(const std::string& folderName, const std::string& account = "demo") const {
    return m_root / PathOfUtf8(account) / PathOfUtf8(folderName);
  }

  // Every photo of the album landed once, byte for byte, except those listed.
  void ExpectPhotosOnDisk(std::int64_t albumId, const fs::path& folder, std::vector<int> missing = {}) {
    const album_service::Album* album = service.Data().FindAlbum(albumId);
    const auto files = PhotoFiles(folder);
    EXPECT_EQ(album->photos.size() - missing.size(), files.size());
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
    for (std::size_t i = 0; i < album->photos.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      SCOPED_TRACE("photo " + std::to_string(index));
      const bool shouldMiss = std::find(missing.begin(), missing.end(), index) != missing.end();
      ASSERT_EQ(!shouldMiss, files.count(index) == 1);
      if (!shouldMiss) {
        EXPECT_TRUE(ReadBytes(files.at(index)) == album->photos[i].bytes);
      }
    }
  }

  void StopMidPhoto(bool paused) {
    AddRow(1005);
    const fs::path folder = AlbumFolder("旅行云南3");
    service.AddFault(Fault::At("img1.localhost", "//photo/demo/1005/2.jpg").WithDelay(30000));
    frontend::StartDownload(m.window, config);
    ASSERT_TRUE(WaitUntil([&] { return TemporaryFiles(folder) == std::vector<std::string>{".2_0.part"}; }));
    if (paused) frontend::PauseDownload(m.window);
    m.workers.StopAndJoin();

    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
    const auto files = PhotoFiles(folder);
    EXPECT_EQ(1u, files.count(1));
    EXPECT_EQ(0u, files.count(2));
  }

  // The end message: the figures, and where the photos went.
  Text EndMessage(const Text& figures) const {
    return "全部下载完毕\r\n"_gbk + figures + "\r\n照片保存在："_gbk + download::PathText(m_root / "demo");
  }

  Text Log() const { return m.ui.编辑框_操作记录.GetText(); }
  bool LogHas(const Text& text) const { return Log().find(text) != Text::npos; }

  testing_support::TemporaryFolder m_temporary{"album-download"};
  const fs::path m_root = m_temporary.Path();
};

TEST_F(AlbumDownload, OneAlbumWithItsProgressTextsFilesAndEndOfRun) {
  AddRow(1005);  // 旅行·云南, 3 photos
  Download();

  // Each cell is emptied as the run starts, then filled as it goes.
  EXPECT_EQ((std::vector<Text>{"", "", "33%", "66%", "100%"}), testing_support::TextsWritten(m.backend, "标签_进度条比例"));
  EXPECT_EQ((std::vector<Text>{"", "3/1", "3/2", "3/3", "", "下载完成"_gbk}), testing_support::TextsWritten(m.backend, "标签_第多少张照片"));
  EXPECT_GBK_EQ("当前被选择相册编号:1、\r\n\r\n"
                "准备下载相册《旅行·云南》\r\n\r\n"
                "---完成相册《旅行云南3》下载\r\n\r\n"
                "其中下载失败：0张\r\n\r\n"
                "-------全部下载完毕--------\r\n\r\n"
                "共1个相册：保存3张，失败0张，跳过0张\r\n"
                "照片保存在："_gbk + download::PathText(m_root / "demo") + "\r\n\r\n",
                Log());
  EXPECT_GBK_EQ("总共需下载[1]个相册"_gbk, m.ui.标签_选择了相册数量.GetText());
  EXPECT_GBK_EQ("下载到第[1]个相册"_gbk, m.ui.标签_正在下载相册.GetText());
  EXPECT_EQ((std::vector<Text>{EndMessage("共1个相册：保存3张，失败0张，跳过0张"_gbk)}), m.backend.Messages());
  // The end message offers to open the account's folder.
  EXPECT_EQ((std::vector<std::filesystem::path>{m_root / "demo"}), m.backend.NoticeFolders());
  EXPECT_TRUE(m.ui.按钮_下载选中.IsVisible());
  EXPECT_FALSE(m.ui.按钮_暂停线程.IsVisible());
  EXPECT_FALSE(m.ui.按钮_继续下载.IsVisible());
  ExpectPhotosOnDisk(1005, AlbumFolder("旅行云南3"));

  // The photo list went out with the Browser cookie.
  for (const auto& request : service.Requests()) {
    if (request.path.rfind("/list/", 0) == 0) {
      EXPECT_TRUE(request.Cookie("P_INFO").has_value());
    }
  }
}

TEST_F(AlbumDownload, PhotosMissingOnThePrimaryHostComeFromTheFallback) {
  AddRow(1002);  // 3, 5 and 7 only on the fallback host
  Download();
  std::vector<std::string> photo3;
  for (const auto& request : service.Requests()) {
    if (request.target.find("/1002/3.jpg") != std::string::npos) photo3.push_back(request.host + " " + request.target);
  }
  EXPECT_EQ((std::vector<std::string>{"img1.localhost //photo/demo/1002/3.jpg", "img2.localhost /photo/demo/1002/3.jpg"}),
            photo3);
  ExpectPhotosOnDisk(1002, AlbumFolder("家乡的老房子8"));
}

TEST_F(AlbumDownload, APhotoNeitherHostDeliversIsLoggedAndNotWritten) {
  AddRow(1004);  // photo 9 on neither host, photo 4 a large one
  Download();
  ExpectPhotosOnDisk(1004, AlbumFolder("猫咪日常12"), {9});
  EXPECT_TRUE(LogHas("第9张照片下载失败，状态码：404\r\n"_gbk));
  EXPECT_TRUE(LogHas("---完成相册《猫咪日常12》下载\r\n\r\n其中下载失败：1张"_gbk));
}

TEST_F(AlbumDownload, BrokenPhotoRepliesAreNotWritten) {
  AddRow(1001);
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1001/2.jpg").WithStatus(500, "<html>oops</html>"));
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1001/3.jpg").DropAfter(100));
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1001/4.jpg").WithStatus(200, ""));
  Download();
  ExpectPhotosOnDisk(1001, AlbumFolder("西湖春游6"), {2, 3, 4});
  EXPECT_TRUE(LogHas("第2张照片下载失败，状态码：500"_gbk));
  EXPECT_TRUE(LogHas("第3张照片下载失败，状态码：0"_gbk));
  EXPECT_TRUE(LogHas("第4张照片下载失败，状态码：200"_gbk));
  EXPECT_TRUE(LogHas("其中下载失败：3张"_gbk));
}

TEST_F(AlbumDownload, AnEmptyPhotoListIsAskedTenTimesThenLogged) {
  AddRow(1005);
  service.AddFault(Fault::Matching("photo.localhost", "^/list/").WithStatus(503));
  Download();
  int listRequests = 0;
  for (const auto& request : service.Requests()) listRequests += request.path.rfind("/list/", 0) == 0;
  EXPECT_EQ(10, listRequests);
  EXPECT_TRUE(LogHas("照片列表获取失败（状态码 503），已重试10次\r\n"_gbk));
  EXPECT_TRUE(LogHas("---完成相册《旅行云南3》下载"_gbk));
  EXPECT_TRUE(PhotoFiles(AlbumFolder("旅行云南3")).empty());
  EXPECT_TRUE(LogHas("-------全部下载完毕--------"_gbk));
}

TEST_F(AlbumDownload, ARefusedPhotoListIsNamedInTheLog) {
  AddRow(1005);
  m.state.SetBrowserCookie("");  // not signed in: the service refuses the list
  Download();
  EXPECT_TRUE(LogHas("（状态码 403）"_gbk));
  EXPECT_TRUE(PhotoFiles(AlbumFolder("旅行云南3")).empty());
}

TEST_F(AlbumDownload, TickedRowsWithoutAddressAreNamedButSkippedAndJobsRunInRowOrder) {
  AddRow(1001);
  frontend::AddAlbumRow(m.window, "1003", "毕业照（2015）"_gbk, "5", "", std::nullopt);
  m.ui.超级列表框1.SetChecked(1, 1);
  AddRow(1005);
  AddRow(1002, false);
  Download();

  EXPECT_TRUE(LogHas("当前被选择相册编号:1、2、3、\r\n\r\n"_gbk));
  EXPECT_GBK_EQ("总共需下载[2]个相册"_gbk, m.ui.标签_选择了相册数量.GetText());
  EXPECT_EQ((std::vector<Text>{"", "下载到第[1]个相册"_gbk, "下载到第[2]个相册"_gbk}), testing_support::TextsWritten(m.backend, "标签_正在下载相册"));
  const std::size_t first = Log().find("准备下载相册《西湖春游》"_gbk);
  const std::size_t second = Log().find("准备下载相册《旅行·云南》"_gbk);
  ASSERT_NE(Text::npos, first);
  ASSERT_NE(Text::npos, second);
  EXPECT_LT(first, second);
  EXPECT_FALSE(LogHas("毕业照"_gbk + "5"));
  EXPECT_TRUE(LogHas("当前被选择相册编号:1、2、3、\r\n\r\n相册《毕业照（2015）》需要访问权限，已跳过：请双击它获取权限\r\n\r\n"_gbk));
  EXPECT_FALSE(fs::exists(AlbumFolder("家乡的老房子8")));
  ExpectPhotosOnDisk(1001, AlbumFolder("西湖春游6"));
  ExpectPhotosOnDisk(1005, AlbumFolder("旅行云南3"));
}

TEST_F(AlbumDownload, NothingTickedEndsAtOnce) {
  AddRow(1001, false);
  Download();
  EXPECT_GBK_EQ("当前未选择任何相册\r\n\r\n-------全部下载完毕--------\r\n\r\n共0个相册：保存0张，失败0张，跳过0张\r\n\r\n"_gbk,
                Log());
  EXPECT_GBK_EQ("总共需下载[0]个相册"_gbk, m.ui.标签_选择了相册数量.GetText());
  EXPECT_GBK_EQ("下载完成"_gbk, m.ui.标签_第多少张照片.GetText());
  EXPECT_TRUE(m.ui.按钮_下载选中.IsVisible());
  EXPECT_FALSE(fs::exists(m_root / "demo"));
}

TEST_F(AlbumDownload, AnExistingFileIsNeverReplaced) {
  AddRow(1005);
  // Every name photo 1 could get is taken: it cannot be written, and none
  // of those files changes. Half the names of photo 2 are taken.
  const fs::path folder = AlbumFolder("旅行云南3");
  fs::create_directories(folder);
  for (int n = 1; n <= 2000; ++n) {
    std::ofstream(folder / ("1_" + std::to_string(n) + ".jpg")) << "old";
    if (n % 2 == 0) std::ofstream(folder / ("2_" + std::to_string(n) + ".jpg")) << "old";
  }
  Download();

  int old = 0;
  std::vector<fs::path> fresh;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() == download::PhotoIndex::FileName) continue;
    if (ReadBytes(entry.path()) == "old") {
      ++old;
    } else {
      fresh.push_back(entry.path().filename());
    }
  }
  EXPECT_EQ(3000, old);
  EXPECT_EQ(2u, fresh.size());  // photos 2 and 3
  EXPECT_TRUE(LogHas("第1张照片无法写入文件："_gbk));
  EXPECT_TRUE(LogHas("其中下载失败：1张"_gbk));
}

TEST_F(AlbumDownload, FolderNamesLoseWhatAFolderCannotHold) {
  struct Case {
    Text name;
    const char* count;
    const char* folder;  // UTF-8, as on disk
  } cases[] = {
      {"a:b/c?d", "5", "abcd5"},
      {"我的相册（2015）·旅行！"_gbk, "30", "我的相册2015旅行30"},
      {"ver1.0 final", "8", "ver10final8"},
      {". . .", "12", "12"},
  };
  for (const Case& c : cases) {
    frontend::AddAlbumRow(m.window, "1005", c.name, c.count, service.PhotoListAddress("demo", 1005), std::nullopt);
  }
  Download();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(3u, PhotoFiles(AlbumFolder(c.folder)).size());
  }
}

// Each album of a run gets a folder of its own, named in full: names that
// clean up to one folder name, a name holding the old job separator, a name
// longer than a folder name may be.
TEST_F(AlbumDownload, EveryAlbumOfARunGetsAFolderOfItsOwn) {
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "长";
  std::string shortened;
  for (int i = 0; i < 84; ++i) shortened += "长";  // 84 × 3 bytes + "3" fit 255
  struct Case {
    std::int64_t albumId;
    std::string account;
    Text name;
    const char* count;
    std::string folder;  // UTF-8, as on disk
    std::vector<int> missing;
  } cases[] = {
      {1005, "demo", "a.b", "3", "ab3", {}},
      {1001, "demo", "ab", "3", "ab3_1001", {}},
      {1004, "demo", "x", "12", "x12", {9}},
      {1002, "demo", "x1", "2", "x12_1002", {}},
      {2001, "friend", "p--@@--q", "4", "p--@@--q4", {}},
      {1005, "demo", platform::Utf8ToGbk(longName), "3", shortened + "3", {}},
  };
  for (const Case& c : cases) {
    frontend::AddAlbumRow(m.window, std::to_string(c.albumId), c.name, c.count,
                           service.PhotoListAddress(c.account, c.albumId), std::nullopt);
  }
  Download();
  EXPECT_FALSE(LogHas("无法创建相册文件夹"_gbk));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_LE(c.folder.size(), 255u);
    ExpectPhotosOnDisk(c.albumId, AlbumFolder(c.folder), c.missing);
  }
}

// Every entry of the photo list is a photo of the run: a blank one is a
// failed photo with its index, a zero byte ends nothing, and a list that
// differs from the album's count says so.
TEST_F(AlbumDownload, EveryEntryOfThePhotoListIsAccountedFor) {
  AddRow(1005);  // 3 photos
  std::string list = "var g_photos = [\n{id:1,ourl:'1/photo/demo/1005/1.jpg',ow:1},\n{id:2,ourl:'',ow:1},\n";
  list += std::string("{id:3,ourl:'3/photo/demo/1005/3.jpg',ow:1}") + '\0' + ",\n";
  list += "{id:4,ourl:'4/photo/demo/1005/2.jpg',ow:1}\n];\n";
  service.AddFault(Fault::Matching("photo.localhost", "^/list/demo/1005").WithStatus(200, list));
  Download();

  const album_service::Album* album = service.Data().FindAlbum(1005);
  const auto files = PhotoFiles(AlbumFolder("旅行云南3"));
  ASSERT_EQ(3u, files.size());
  EXPECT_TRUE(ReadBytes(files.at(1)) == album->photos[0].bytes);
  EXPECT_EQ(0u, files.count(2));
  EXPECT_TRUE(ReadBytes(files.at(3)) == album->photos[2].bytes);
  EXPECT_TRUE(ReadBytes(files.at(4)) == album->photos[1].bytes);
  EXPECT_TRUE(LogHas("相册显示3张，照片列表中找到4张\r\n"_gbk));
  EXPECT_TRUE(LogHas("第2张照片下载失败，状态码：0，照片列表中的地址为空\r\n"_gbk));
  EXPECT_TRUE(LogHas("其中下载失败：1张"_gbk));
}

// The end of a run gives its figures, and the failed photos are listed in
// the account folder; a later run adds to the list.
TEST_F(AlbumDownload, TheEndOfARunTellsItsFiguresAndListsTheFailedPhotos) {
  AddRow(1005);  // 3 photos
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1005/2.jpg").WithStatus(404));
  service.AddFault(Fault::At("img2.localhost", "/photo/demo/1005/2.jpg").WithStatus(404));
  m.backend.SetNextAnswers({1});
  for (std::size_t run = 1; run <= 2; ++run) {
    frontend::StartDownload(m.window, config);
    ASSERT_TRUE(WaitUntil([&] { return m.backend.Messages().size() == run; }));
    m.workers.Reap();
  }
  EXPECT_GBK_EQ(EndMessage("共1个相册：保存2张，失败1张，跳过0张"_gbk), m.backend.Messages().back());
  EXPECT_TRUE(LogHas("-------全部下载完毕--------\r\n\r\n共1个相册：保存2张，失败1张，跳过0张\r\n"_gbk));

  const std::string list = ReadBytes(m_root / "demo" / PathOfUtf8("下载失败列表.txt"));
  const std::string line = "旅行·云南\t2\thttp://img1.localhost:" + std::to_string(port) +
                           "//photo/demo/1005/2.jpg\t404\t\n";
  std::size_t headers = 0;
  for (std::size_t at = list.find("== "); at != std::string::npos; at = list.find("== ", at + 1)) ++headers;
  EXPECT_EQ(2u, headers) << list;
  EXPECT_NE(std::string::npos, list.find("相册\t序号\t地址\t状态码\t原因\n")) << list;
  EXPECT_NE(std::string::npos, list.find(line)) << list;
  EXPECT_NE(list.find(line), list.rfind(line)) << list;  // once for each run
}

// A second run without "跳过已下载" over albums with saved photos asks once:
// skip them (and the box is ticked), save them again, or do nothing.
TEST_F(AlbumDownload, ARunThatWouldSaveEveryPhotoAgainAsksFirst) {
  AddRow(1005);
  Download();
  const std::size_t requests = service.Requests().size();

  m.backend.SetNextAnswers({2});  // 取消
  frontend::StartDownload(m.window, config);
  EXPECT_EQ(1u, m.backend.Questions().size());
  EXPECT_NE(Text::npos, m.backend.Questions()[0].find("已有下载过的照片"_gbk));
  EXPECT_FALSE(m.state.DownloadRunning());
  EXPECT_TRUE(m.ui.按钮_下载选中.IsVisible());
  EXPECT_EQ(requests, service.Requests().size());

  m.backend.SetNextAnswers({0});  // 跳过已下载
  Download();
  EXPECT_EQ(2u, m.backend.Questions().size());
  EXPECT_EQ(1, m.ui.选择框_跳过已下载.Ticked());
  EXPECT_GBK_EQ(EndMessage("共1个相册：保存0张，失败0张，跳过3张"_gbk), m.backend.Messages().back());
  // Ticked, it asks no more.
  Download();
  EXPECT_EQ(2u, m.backend.Questions().size());
  EXPECT_EQ(3u, PhotoFiles(AlbumFolder("旅行云南3")).size());
}

// However a run ends, the status says how (and sends the user to the log
// when something failed or was left out), and the cells beside the bar show
// this run, not an earlier one.
TEST_F(AlbumDownload, EveryRunEndsWithTheWindowShowingWhatIsTrue) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> ticked;
    bool lockedRowTicked;  // 毕业照（2015）, still needing access
    bool signedOut;        // the service refuses the photo lists
    Text status;
    int total;
    Text percent;
  } cases[] = {
      {"every photo saved", {1005}, false, false, "全部下载完毕，共1个相册：保存3张，失败0张，跳过0张"_gbk, 1, "100%"},
      {"a photo failed", {1004}, false, false,
       "下载完毕，共1个相册：保存11张，失败1张，跳过0张，原因见操作记录"_gbk, 1, "100%"},
      {"every photo failed", {1005}, false, true, "下载失败，共1个相册：保存0张，失败3张，跳过0张，原因见操作记录"_gbk,
       1, ""},
      {"nothing ticked", {}, false, false, "当前未选择任何相册"_gbk, 0, ""},
      {"only an album without access", {}, true, false, "所选相册均未下载，原因见操作记录"_gbk, 0, ""},
      {"an album without access beside one saved", {1005}, true, false,
       "下载完毕，共1个相册：保存3张，失败0张，跳过0张，原因见操作记录"_gbk, 1, "100%"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.ui.编辑框_保存位置.SetTypedText(platform::Utf8OfPath(m_root / std::to_string(++n)));
    m.state.SetBrowserCookie(c.signedOut ? "" : service.SignIn("demo").info);
    m.ui.超级列表框1.DeleteAllRows();
    AddRow(1001, false);
    for (std::int64_t album : c.ticked) AddRow(album);
    const int locked = frontend::AddAlbumRow(m.window, "1003", "毕业照（2015）"_gbk, "5", "", std::nullopt);
    m.ui.超级列表框1.SetChecked(locked, c.lockedRowTicked ? 1 : 0);
    // The cells as an earlier run of five albums left them.
    m.ui.标签_动态.SetText("相册获取完毕，共计：5个,"_gbk);
    m.ui.标签_选择了相册数量.SetText("总共需下载[5]个相册"_gbk);
    m.ui.标签_正在下载相册.SetText("下载到第[5]个相册"_gbk);
    m.ui.标签_进度条比例.SetText("100%");
    m.ui.进度条1.SetPosition(5);
    const std::size_t logBefore = Log().size();
    Download();

    EXPECT_GBK_EQ(c.status, m.ui.标签_动态.GetText());
    EXPECT_GBK_EQ("总共需下载["_gbk + std::to_string(c.total) + "]个相册"_gbk, m.ui.标签_选择了相册数量.GetText());
    EXPECT_GBK_EQ(c.total > 0 ? "下载到第["_gbk + std::to_string(c.total) + "]个相册"_gbk : Text(),
                  m.ui.标签_正在下载相册.GetText());
    EXPECT_GBK_EQ(c.percent, m.ui.标签_进度条比例.GetText());
    EXPECT_GBK_EQ("下载完成"_gbk, m.ui.标签_第多少张照片.GetText());
    const bool named = Log().find("相册《毕业照（2015）》需要访问权限，已跳过"_gbk, logBefore) != Text::npos;
    EXPECT_EQ(c.lockedRowTicked, named);
  }
}

// An album that fails as a whole counts no photo when it shows none; the
// status line still says the run failed, not that all went well.
TEST_F(AlbumDownload, AnAlbumThatFailsWholeWithNoPhotoShownIsNoSuccess) {
  const int row = frontend::AddAlbumRow(m.window, "1005", "旅行·云南"_gbk, "0", service.PhotoListAddress("demo", 1005),
                                        std::nullopt);
  m.ui.超级列表框1.SetChecked(row, 1);
  // A file where the album's folder would go.
  fs::create_directories(AlbumFolder("旅行云南0").parent_path());
  std::ofstream(AlbumFolder("旅行云南0")) << "in the way";
  Download();
  EXPECT_TRUE(LogHas("无法创建相册文件夹："_gbk));
  EXPECT_GBK_EQ("下载失败，共1个相册：保存0张，失败0张，跳过0张，原因见操作记录"_gbk, m.ui.标签_动态.GetText());
}

// A save location that cannot take photos is said before the run, in a
// message box and the log; the run does not start. An empty save box saves
// where the box started, and the end names that folder.
TEST_F(AlbumDownload, TheSaveLocationIsCheckedBeforeTheRunAndTheEndNamesIt) {
  const fs::path blocker = m_root / "a-file";
  fs::create_directories(m_root);
  std::ofstream(blocker) << "not a folder";
  m.ui.编辑框_保存位置.SetTypedText(platform::Utf8OfPath(blocker / "photos"));
  AddRow(1005);
  frontend::StartDownload(m.window, config);
  const Text refused = "无法保存到："_gbk + download::PathText(blocker / "photos" / "demo") + "（无法创建文件夹）"_gbk;
  EXPECT_EQ((std::vector<Text>{refused}), m.backend.Messages());
  EXPECT_TRUE(LogHas(refused));
  // No run started: the status says so, and no total claims one.
  EXPECT_GBK_EQ("下载未开始，原因见操作记录"_gbk, m.ui.标签_动态.GetText());
  EXPECT_GBK_EQ("", m.ui.标签_选择了相册数量.GetText());
  EXPECT_FALSE(m.state.DownloadRunning());
  EXPECT_TRUE(m.ui.按钮_下载选中.IsVisible());
  EXPECT_TRUE(m.ui.按钮_获取相册封面.IsEnabled());
  m.workers.Reap();
  for (const auto& request : service.Requests()) EXPECT_EQ(std::string::npos, request.target.find("1005")) << request.target;

  const fs::path started = m_root / "started-with";
  m.state.SetDefaultSaveFolder(platform::Utf8OfPath(started));
  m.ui.编辑框_保存位置.SetTypedText("");
  Download();
  EXPECT_EQ(3u, PhotoFiles(started / "demo" / PathOfUtf8("旅行云南3")).size());
  EXPECT_GBK_EQ("全部下载完毕\r\n共1个相册：保存3张，失败0张，跳过0张\r\n照片保存在："_gbk +
                    download::PathText(started / "demo"),
                m.backend.Messages().back());
  EXPECT_TRUE(LogHas("照片保存在："_gbk + download::PathText(started / "demo") + "\r\n"));
}

TEST_F(AlbumDownload, AnAccountNameNeverLeadsOutOfTheSaveRoot) {
  struct Case {
    Text account;
    const char* folder;
  } cases[] = {{"../..", "..___"}, {"..", "__"}, {"", "_"}, {"a\\b", "a_b"}, {"nul", "_nul"}};
  std::size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    m.ui.超级列表框1.DeleteAllRows();
    AddRow(1005);
    m.state.SetAccountName(c.account);
    frontend::StartDownload(m.window, config);
    ++runs;
    ASSERT_TRUE(WaitUntil([&] { return m.backend.Messages().size() == runs; }));
    EXPECT_EQ(3u, PhotoFiles(m_root / c.folder / PathOfUtf8("旅行云南3")).size());
  }
  // Nothing landed beside the save root.
  for (const auto& entry : fs::directory_iterator(m_root.parent_path())) {
    EXPECT_NE("旅行云南3", testing_support::NameOf(entry.path()));
  }
}

// The save location is taken as typed; only the account and album names come
// from the service in GBK.
TEST_F(AlbumDownload, ASaveLocationGbkCannotHoldGetsThePhotosWhereTyped) {
  const std::string leaves[] = {"사진", "📷 albums"};
  std::size_t runs = 0;
  for (const std::string& leaf : leaves) {
    SCOPED_TRACE(leaf);
    m.ui.编辑框_保存位置.SetTypedText(platform::Utf8OfPath(m_root / PathOfUtf8(leaf)));
    m.ui.超级列表框1.DeleteAllRows();
    AddRow(1005);
    frontend::StartDownload(m.window, config);
    ++runs;
    ASSERT_TRUE(WaitUntil([&] { return m.backend.Messages().size() == runs; }));
    ExpectPhotosOnDisk(1005, m_root / PathOfUtf8(leaf) / "demo" / PathOfUtf8("旅行云南3"));
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_root)) names.insert(testing_support::NameOf(entry.path()));
  EXPECT_EQ((std::set<std::string>{"사진", "📷 albums"}), names);
  int photoRequests = 0;
  for (const auto& request : service.Requests()) photoRequests += request.target.starts_with("//photo/demo/1005/");
  EXPECT_EQ(3 * 2, photoRequests);
}

// A run cut off half-way (the program closed in the middle of photo 2) and
// done again in a new window with "跳过已下载" asks only for the photos it
// lacks; the folder ends with every photo once.
TEST_F(AlbumDownload, ARunCutOffHalfWayIsResumedWithoutAskingForSavedPhotos) {
  AddRow(1005);
  const fs::path folder = AlbumFolder("旅行云南3");
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1005/2.jpg").WithDelay(30000).ForNext(1));
  frontend::StartDownload(m.window, config);
  // Cut off once the service has the request for photo 2: a request still
  // on its way when the count below is taken would count as the next run's.
  ASSERT_TRUE(WaitUntil([&] {
    const auto requests = service.Requests();
    return TemporaryFiles(folder) == std::vector<std::string>{".2_0.part"} && !requests.empty() &&
           requests.back().target == "//photo/demo/1005/2.jpg";
  }));
  m.workers.StopAndJoin();
  ASSERT_EQ(1u, PhotoFiles(folder).size());
  const std::size_t firstRun = service.Requests().size();

  testing_support::MemoryWindow next;
  next.ui.编辑框_保存位置.SetTypedText(platform::Utf8OfPath(m_root));
  next.state.SetBrowserCookie(m.state.BrowserCookie());
  next.state.SetAccountName("demo");
  const album_service::Album* album = service.Data().FindAlbum(1005);
  const int row = frontend::AddAlbumRow(next.window, "1005", platform::Utf8ToGbk(album->name), album->count,
                                         service.PhotoListAddress("demo", 1005), std::nullopt);
  next.ui.超级列表框1.SetChecked(row, 1);
  next.ui.选择框_跳过已下载.SetTicked(1);
  frontend::StartDownload(next.window, config);
  ASSERT_TRUE(WaitUntil([&] { return !next.backend.Messages().empty(); }));
  next.workers.Reap();

  std::vector<std::string> asked;
  const auto requests = service.Requests();
  for (std::size_t i = firstRun; i < requests.size(); ++i) asked.push_back(requests[i].target);
  ASSERT_EQ(3u, asked.size());
  EXPECT_NE(std::string::npos, asked[0].find("1005"));  // the photo list
  EXPECT_EQ("//photo/demo/1005/2.jpg", asked[1]);
  EXPECT_EQ("//photo/demo/1005/3.jpg", asked[2]);
  ExpectPhotosOnDisk(1005, folder);
  EXPECT_NE(Text::npos, next.ui.编辑框_操作记录.GetText().find("其中下载失败：0张，跳过已下载：1张\r\n"_gbk));
  EXPECT_GBK_EQ(EndMessage("共1个相册：保存2张，失败0张，跳过1张"_gbk), next.backend.Messages().back());

  // Everything saved: a third run asks for the photo list alone.
  frontend::StartDownload(next.window, config);
  ASSERT_TRUE(WaitUntil([&] { return next.backend.Messages().size() == 2; }));
  next.workers.Reap();
  EXPECT_EQ(requests.size() + 1, service.Requests().size());
  ExpectPhotosOnDisk(1005, folder);
  EXPECT_GBK_EQ(EndMessage("共1个相册：保存0张，失败0张，跳过3张"_gbk), next.backend.Messages().back());
}

// Unticked, a run does what it always did: every photo again, as a new copy
// beside the old one. The index is kept all the same, and a later run that
// skips finds what is whole on disk.
TEST_F(AlbumDownload, WithoutSkippingARunAddsCopiesAndTheIndexStillCounts) {
  AddRow(1005);
  const fs::path folder = AlbumFolder("旅行云南3");
  Download();
  m.backend.SetNextAnswers({1});  // 再保存一份
  Download();
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().filename() != download::PhotoIndex::FileName;
  EXPECT_EQ(6u, files);
  EXPECT_GBK_EQ(EndMessage("共1个相册：保存3张，失败0张，跳过0张"_gbk), m.backend.Messages().back());
  std::size_t lines = 0;
  for (const char c : ReadBytes(folder / download::PhotoIndex::FileName)) lines += c == '\n';
  EXPECT_EQ(1u + 6u, lines);  // whose photos, then one line a photo

  // Every copy of photo 1 gone, one copy of photo 2 cut short, and both of
  // photo 3: photos 1 and 3 are asked for again, photo 2 still has a whole copy.
  bool cutOne = false;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = testing_support::NameOf(entry.path());
    if (name.starts_with("1_")) fs::remove(entry.path());
    if (name.starts_with("3_") || (name.starts_with("2_") && !cutOne)) {
      cutOne = cutOne || name.starts_with("2_");
      fs::resize_file(entry.path(), fs::file_size(entry.path()) - 1);
    }
  }
  const std::size_t before = service.Requests().size();
  m.ui.选择框_跳过已下载.SetTicked(1);
  Download();
  const auto requests = service.Requests();
  ASSERT_EQ(before + 3, requests.size());
  EXPECT_EQ("//photo/demo/1005/1.jpg", requests[before + 1].target);
  EXPECT_EQ("//photo/demo/1005/3.jpg", requests[before + 2].target);
  EXPECT_GBK_EQ(EndMessage("共1个相册：保存2张，失败0张，跳过1张"_gbk), m.backend.Messages().back());
}

// A folder holds one album's photos across runs too: another album whose
// folder name is the same gets its own, and an album whose photo count has
// changed (a new folder name) skips what its old folder holds.
TEST_F(AlbumDownload, AcrossRunsAFolderKeepsToItsAlbum) {
  const auto runWith = [&](std::int64_t albumId, const Text& name, const char* count, bool skip) {
    m.ui.超级列表框1.DeleteAllRows();
    const int row = frontend::AddAlbumRow(m.window, std::to_string(albumId), name, count,
                                           service.PhotoListAddress("demo", albumId), std::nullopt);
    m.ui.超级列表框1.SetChecked(row, 1);
    m.ui.选择框_跳过已下载.SetTicked(skip ? 1 : 0);
    Download();
  };
  runWith(1005, "ab", "3", false);
  runWith(1001, "ab", "3", false);
  ExpectPhotosOnDisk(1005, AlbumFolder("ab3"));
  ExpectPhotosOnDisk(1001, AlbumFolder("ab3_1001"));

  const std::size_t before = service.Requests().size();
  runWith(1005, "ab", "4", true);
  EXPECT_EQ(before + 1, service.Requests().size());  // the photo list alone
  EXPECT_GBK_EQ(EndMessage("共1个相册：保存0张，失败0张，跳过3张"_gbk), m.backend.Messages().back());
  ExpectPhotosOnDisk(1005, AlbumFolder("ab3"));
  ExpectPhotosOnDisk(1001, AlbumFolder("ab3_1001"));
}

// A pause pressed after a run's last pause point does not outlive the run.
TEST_F(AlbumDownload, TheStatusLabelDoesNotStayPausedAfterTheRun) {
  AddRow(1005);
  m.ui.标签_动态.SetText("相册获取完毕，共计：1个,"_gbk);
  frontend::PauseDownload(m.window);  // no run yet: nothing is held
  EXPECT_GBK_EQ(frontend::PausedStatus(), m.ui.标签_动态.GetText());
  Download();
  EXPECT_GBK_EQ("全部下载完毕，共1个相册：保存3张，失败0张，跳过0张"_gbk, m.ui.标签_动态.GetText());
}

// A listing clears and refills the rows a download reads: while one runs,
// the other cannot start, and says why.
TEST_F(AlbumDownload, AListingAndADownloadNeverRunTogether) {
  AddRow(1005);
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1005/2.jpg").WithDelay(1500).ForNext(1));
  frontend::StartDownload(m.window, config);
  ASSERT_TRUE(WaitUntil([&] { return TemporaryFiles(AlbumFolder("旅行云南3")).size() == 1; }));
  EXPECT_FALSE(m.ui.按钮_获取相册封面.IsEnabled());
  m.ui.编辑框_号码.SetText(config.AlbumSiteRoot + "demo/");
  frontend::StartAlbumFetch(m.window, config);
  ASSERT_EQ(1u, m.backend.Messages().size());
  EXPECT_GBK_EQ("正在下载相册，下载完毕后再获取相册列表"_gbk, m.backend.Messages()[0]);
  ASSERT_TRUE(WaitUntil([&] { return m.backend.Messages().size() == 2; }));
  m.workers.Reap();
  EXPECT_EQ(1, m.ui.超级列表框1.RowCount());
  ExpectPhotosOnDisk(1005, AlbumFolder("旅行云南3"));
  for (const auto& request : service.Requests()) EXPECT_NE("/demo/", request.path);
  EXPECT_TRUE(m.ui.按钮_获取相册封面.IsEnabled());

  // And the other way round: a download pressed while the list is coming.
  const std::size_t before = service.Requests().size();
  service.AddFault(Fault::At("photo.localhost", "/demo/").WithDelay(1500).ForNext(1));
  frontend::StartAlbumFetch(m.window, config);
  EXPECT_FALSE(m.ui.按钮_下载选中.IsEnabled());
  frontend::StartDownload(m.window, config);
  ASSERT_EQ(3u, m.backend.Messages().size());
  EXPECT_GBK_EQ("正在获取相册列表，获取完毕后再下载"_gbk, m.backend.Messages()[2]);
  ASSERT_TRUE(WaitUntil([&] { return m.ui.按钮_获取相册封面.IsEnabled(); }));
  m.workers.Reap();
  EXPECT_TRUE(m.ui.按钮_下载选中.IsEnabled());
  const auto requests = service.Requests();
  for (std::size_t i = before; i < requests.size(); ++i) EXPECT_EQ(std::string::npos, requests[i].target.find("1005/"));
}

TEST_F(AlbumDownload, PauseHoldsThePhotoInFlightAndContinueCompletesIt) {
  AddRow(1005);
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1005/2.jpg").WithDelay(400));
  frontend::StartDownload(m.window, config);
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& request : service.Requests()) {
      if (request.target == "//photo/demo/1005/2.jpg") return true;
    }
    return false;
  }));
  m.ui.标签_动态.SetText("相册获取完毕，共计：1个,"_gbk);
  frontend::PauseDownload(m.window);
  EXPECT_TRUE(m.ui.按钮_继续下载.IsVisible());
  EXPECT_FALSE(m.ui.按钮_暂停线程.IsVisible());
  // A paused run does not read as one still going.
  EXPECT_GBK_EQ("下载已暂停，点“继续下载”接着下载"_gbk, m.ui.标签_动态.GetText());

  // Paused well past the reply's delay: photo 2 stays in flight.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(0u, PhotoFiles(AlbumFolder("旅行云南3")).count(2));
  // It waits under a temporary name that no finished photo has.
  EXPECT_EQ(std::vector<std::string>{".2_0.part"}, TemporaryFiles(AlbumFolder("旅行云南3")));
  EXPECT_TRUE(m.backend.Messages().empty());

  frontend::ContinueDownload(m.window);
  EXPECT_TRUE(m.ui.按钮_暂停线程.IsVisible());
  EXPECT_GBK_EQ("相册获取完毕，共计：1个,"_gbk, m.ui.标签_动态.GetText());
  ASSERT_TRUE(WaitUntil([&] { return !m.backend.Messages().empty(); }));
  m.workers.StopAndJoin();
  ExpectPhotosOnDisk(1005, AlbumFolder("旅行云南3"));
  int photo2Requests = 0;
  for (const auto& request : service.Requests()) photo2Requests += request.target.find("/1005/2.jpg") != std::string::npos;
  EXPECT_EQ(1, photo2Requests);
}

// Closing the window stops and joins the workers: a photo in flight, paused
// or not, leaves no temporary file and no photo file behind.
// The service gives up on a connection the paused client holds still: after
// the continue the broken reply is asked again and the photo lands whole.
TEST_F(AlbumDownload, AConnectionDroppedDuringAPauseIsAskedAgainAfterTheContinue) {
  AddRow(1005);
  std::vector<int> waits;
  web::SetRetryWaiter([&waits](int ms) { waits.push_back(ms); });
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1005/2.jpg").WithDelay(300).DropAfter(100).ForNext(1));
  frontend::StartDownload(m.window, config);
  ASSERT_TRUE(WaitUntil([&] { return TemporaryFiles(AlbumFolder("旅行云南3")) == std::vector<std::string>{".2_0.part"}; }));
  frontend::PauseDownload(m.window);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the server has sent its 100 bytes and hung up
  frontend::ContinueDownload(m.window);
  ASSERT_TRUE(WaitUntil([&] { return !m.backend.Messages().empty(); }));
  m.workers.StopAndJoin();
  web::SetRetryWaiter(nullptr);

  ExpectPhotosOnDisk(1005, AlbumFolder("旅行云南3"));
  int photo2Requests = 0;
  for (const auto& request : service.Requests()) photo2Requests += request.target == "//photo/demo/1005/2.jpg";
  EXPECT_EQ(2, photo2Requests);
  EXPECT_EQ(std::vector<int>{1000}, waits);
  EXPECT_FALSE(LogHas("下载失败，"_gbk));
}

TEST_F(AlbumDownload, AStopMidPhotoLeavesNoTemporaryFile) { StopMidPhoto(false); }

TEST_F(AlbumDownload, AStopWhilePausedMidPhotoLeavesNoTemporaryFile) { StopMidPhoto(true); }

TEST_F(AlbumDownload, ANewRunCanStartWhileTheLastCompletionMessageIsOpen) {
  std::mutex mutex;
  std::condition_variable closed;
  bool close = false;
  int shown = 0;
  m.backend.SetMessageHandler([&](const Text&) {
    std::unique_lock lock(mutex);
    if (++shown == 1) closed.wait(lock, [&] { return close; });
  });
  AddRow(1005);
  frontend::StartDownload(m.window, config);
  ASSERT_TRUE(WaitUntil([&] { return m.backend.Messages().size() == 1; }));
  EXPECT_TRUE(m.ui.按钮_下载选中.IsVisible());

  m.backend.SetNextAnswers({1});  // 再保存一份
  frontend::StartDownload(m.window, config);
  EXPECT_TRUE(WaitUntil([&] { return m.backend.Messages().size() == 2; }));
  {
    std::lock_guard lock(mutex);
    close = true;
  }
  closed.notify_all();
  m.workers.StopAndJoin();
}

} // namespace
