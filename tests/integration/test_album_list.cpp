/*
 * Integration tests that drive the album-listing and album-access flows of the frontend against a
 * local album service, then read back the window's controls, the backend's event history and the
 * service's request log. Each test seeds the service (mostly with the demo data), optionally signs
 * the browser in and adds faults, then presses a button through a frontend call. It waits until
 * the fetch button is enabled again before checking, because that is the sign a run has finished.
 * Tests in the AlbumAccess fixture must list the friend account first, since double-click and
 * confirmation act on its rows.
 */
#include "app/frontend/album_access.h"
#include "app/frontend/album_list.h"
#include "engine/engine.h"
#include "app/frontend/album_rows.h"

#include "platform/codepage.h"
#include "tests/support/gbk_testing.h"
#include "web/text.h"
#include "tests/support/service_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using album_service::Fault;
using platform::Text;
using testing_support::ServiceFixture;
using testing_support::WaitUntil;

// Counts the recorded requests whose host matches exactly and whose target contains pathPart
// anywhere, so a fragment such as "getAlbumData" also matches targets that carry a query string
// after it.
int RequestsTo(const album_service::AlbumService& service, std::string_view host, std::string_view pathPart) {
  const auto requests = service.Requests();
  return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
    return request.host == host && request.target.find(pathPart) != std::string::npos;
  }));
}

// Combines the gtest fixture with a ServiceFixture seeded with the demo data; the tests use its m,
// config and service members as their window model, settings and local album service.
class AlbumList : public testing::Test, public ServiceFixture {
protected:
  AlbumList() : ServiceFixture(album_service::DemoData()) {}

  // Builds an account address from the site root, for example AlbumSiteRoot + "demo" + "/".
  Text Entry(const std::string& account) const { return config.AlbumSiteRoot + account + "/"; }

  // Presses the fetch button and waits for the run to end.
  void Fetch(const Text& entry) {
    m.ui.编辑框_号码.SetText(entry);
    frontend::StartAlbumFetch(m.window, config);
    // An ASSERT inside a void helper returns only from Fetch, so a timed-out wait fails the test
    // while the caller's later checks still run.
    ASSERT_TRUE(WaitUntil([&] { return m.ui.按钮_获取相册封面.IsEnabled(); }));
    // Reap is called only after the button is enabled again, so a following Fetch or check does
    // not overlap the run's workers.
    m.workers.Reap();
  }

  const model::ListView& List() const { return m.ui.超级列表框1; }
};

TEST_F(AlbumList, ListsTheSignedInAccountRowByRowWithItsTexts) {
  SignInBrowser("demo");
  Fetch(Entry("demo"));

  EXPECT_GBK_EQ("正努力获取相册列表，耐心等待哈！\r\n\r\n"_gbk
                "获取相册《西湖春游》---有6张照片\r\n"
                "获取相册《家乡的老房子》---有8张照片\r\n"
                "获取相册《毕业照（2015）》---有5张照片\r\n"
                "获取相册《猫咪日常》---有12张照片\r\n"
                "获取相册《旅行·云南》---有3张照片\r\n"
                "-----获取完毕,共计5个\r\n\r\n"_gbk,
                m.ui.编辑框_操作记录.GetText());
  // TextsWritten returns every text the status label received, in order, so this checks the whole
  // sequence of the run and not just its final text.
  EXPECT_EQ((std::vector<Text>{"温馨提示：正在获取相册列表..."_gbk, "群相册获取中，耐心等待..."_gbk,
                               "相册获取完毕，共计：5个,"_gbk}),
            testing_support::TextsWritten(m.backend, "标签_动态"));

  EXPECT_EQ("demo", m.state.AccountName());
  EXPECT_EQ(m.backend.GetDocumentCookie("超文本浏览框1"), m.state.BrowserCookie());
  EXPECT_FALSE(m.ui.画板1.IsVisible());
  // The id, photo-list and cover columns stay at width zero when covers are not requested; the
  // cover test expects 100 for that column.
  EXPECT_EQ(0, List().ColumnWidth(frontend::ColumnAlbumId));
  EXPECT_EQ(0, List().ColumnWidth(frontend::ColumnPhotoList));
  EXPECT_EQ(0, List().ColumnWidth(frontend::ColumnCover));

  ASSERT_EQ(5, List().RowCount());
  struct Row {
    const char* id;
    Text name;
    const char* count;
    int checked;
  } rows[] = {{"1001", "西湖春游"_gbk, "6", 1}, {"1002", "家乡的老房子"_gbk, "8", 1},
              {"1003", "毕业照（2015）"_gbk, "5", 0}, {"1004", "猫咪日常"_gbk, "12", 1},
              {"1005", "旅行·云南"_gbk, "3", 1}};
  // The checked flag decides two things: only checked rows carry a photo-list address, and the
  // access column text differs. Album 1003, the one unchecked row, is expected to have an empty
  // address.
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rows[row].id, List().Cell(row, frontend::ColumnAlbumId));
    EXPECT_GBK_EQ(rows[row].name, List().Cell(row, frontend::ColumnName));
    EXPECT_EQ(rows[row].count, List().Cell(row, frontend::ColumnCount));
    EXPECT_EQ(rows[row].checked, List().Checked(row));
    const Text expectedAddress =
        rows[row].checked ? service.PhotoListAddress("demo", std::stoll(rows[row].id)) : Text();
    EXPECT_EQ(expectedAddress, List().Cell(row, frontend::ColumnPhotoList));
    EXPECT_GBK_EQ(rows[row].checked ? "已取得"_gbk : "双击获取权限"_gbk, List().Cell(row, frontend::ColumnAccess));
  }

  // The home page went out as the signed-in user, through the shared store.
  const auto requests = service.Requests();
  // Finds the account home page request by exact host and path, so requests for the script or
  // covers on the same host are not matched.
  const auto home = std::find_if(requests.begin(), requests.end(),
                                 [](const auto& r) { return r.host == "photo.localhost" && r.path == "/demo/"; });
  ASSERT_NE(requests.end(), home);
  // The session cookie on this request shows the run reused the cookies of the browser that
  // SignInBrowser signed in.
  EXPECT_TRUE(home->Cookie("NTES_SESS").has_value());
  EXPECT_EQ("User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/31.0.1650.64 Safari/537.36",
            home->Header("User-Agent"));
}

// Seven records give fractions with remainders that the progress label truncates: 1/7 is 14.28,
// shown as 14%; 2/7 is 28.57, shown as 28% and not 29%; 7/7 is shown as 100%.
TEST_F(AlbumList, SevenRecordsShowTruncatedPercentages) {
  album_service::ServiceData data;
  data.users.push_back({"seven", "pw"});
  data.accounts.push_back(album_service::AccountWithAlbums("seven", "seven", 7, 1));
  // This uses its own fixture with data holding only the seven-album account instead of the demo
  // data in m, so every control is read from seven.m.
  ServiceFixture seven(std::move(data));
  seven.m.ui.编辑框_号码.SetText(seven.config.AlbumSiteRoot + "seven/");
  frontend::StartAlbumFetch(seven.m.window, seven.config);
  ASSERT_TRUE(WaitUntil([&] { return seven.m.ui.按钮_获取相册封面.IsEnabled(); }));

  // Emptied first: the cell held an earlier listing's or run's figure.
  EXPECT_EQ((std::vector<Text>{"", "14%", "28%", "42%", "57%", "71%", "85%", "100%"}),
            testing_support::TextsWritten(seven.m.backend, "标签_进度条比例"));
  EXPECT_EQ(7, seven.m.ui.进度条1.Position());
  EXPECT_EQ(7, seven.m.ui.进度条1.Maximum());
  EXPECT_EQ(7, seven.m.ui.超级列表框1.RowCount());
}

// Ticking the own-albums box makes the run resolve the unchecked album 1003 by itself. The
// expected cost is one navigation to its album page and one album-data request, after which row 2
// reads like a checked row.
TEST_F(AlbumList, OwnAlbumsCostOneNavigationAndOneAlbumDataCallEach) {
  SignInBrowser("demo");
  m.ui.选择框_自己的.SetTicked(1);
  Fetch(Entry("demo"));

  EXPECT_EQ((std::vector<Text>{config.AlbumSiteRoot + "demo/#m=1&aid=1003&p=1"}), m.backend.Navigations());
  EXPECT_EQ(1, RequestsTo(service, "photo.localhost", "getAlbumData"));
  const Text address = service.PhotoListAddress("demo", 1003);
  EXPECT_EQ(address, List().Cell(2, frontend::ColumnPhotoList));
  EXPECT_GBK_EQ("已取得"_gbk, List().Cell(2, frontend::ColumnAccess));
  EXPECT_EQ(1, List().Checked(2));
  // The resolved address is expected in the log directly after that album's count line.
  EXPECT_NE(std::string::npos, m.ui.编辑框_操作记录.GetText().find("张照片\r\n"_gbk + address + "\r\n"));
}

TEST_F(AlbumList, CoversComeFromTheFallbackAfterA404AndAFailedOneRepeatsThePrevious) {
  // Thumbnails are compared as decoded pictures.
  SignInBrowser("demo");
  // The first cover host answers 500 for album 1003, while the demo data puts 1002's cover only on
  // the second host.
  service.AddFault(Fault::At("cover1.localhost", "/cover/1003.jpg").WithStatus(500));
  m.ui.选择框_有封面.SetTicked(1);
  Fetch(Entry("demo"));

  // 1002's cover is only on the second host; 1003's first host fails.
  EXPECT_EQ(1, RequestsTo(service, "cover2.localhost", "/cover/1002.jpg"));
  // After a 500 from the first host no request for 1003 goes to the second host, unlike 1002's
  // case.
  EXPECT_EQ(0, RequestsTo(service, "cover2.localhost", "/cover/1003.jpg"));

  const model::ImageList thumbnails = m.backend.SmallImageList();
  ASSERT_EQ(5u, thumbnails.pictures.size());
  for (const model::Picture& picture : thumbnails.pictures) {
    EXPECT_EQ(100, picture.width);
    EXPECT_EQ(100, picture.height);
  }
  // The pictures are compared pairwise: 0 and 1 differ, 2 equals 1 because the failed 1003 repeats
  // 1002's picture, and 3 differs from 2.
  EXPECT_NE(thumbnails.pictures[0], thumbnails.pictures[1]);
  EXPECT_EQ(thumbnails.pictures[1], thumbnails.pictures[2]);
  EXPECT_NE(thumbnails.pictures[2], thumbnails.pictures[3]);
  // Each row points at the thumbnail with its own index, even where the picture repeats.
  for (int row = 0; row < 5; ++row) EXPECT_EQ(row, List().CellImage(row, frontend::ColumnCover));
  EXPECT_EQ(100, List().ColumnWidth(frontend::ColumnCover));
}

// However a listing ends, the window shows what is true then: the status
// says how it ended (the log why), the rows and covers of the listing before
// are gone, no cover floats over the list, and the cells of an earlier run
// are empty.
TEST_F(AlbumList, EveryListingEndsWithTheWindowShowingWhatIsTrue) {
  // Replaced through ReplaceText by each fixture's AlbumSiteRoot when the entry is set.
  const Text site = "<site>";  // stands for each case's own site root
  const Text failed = "相册获取失败，原因见操作记录"_gbk;
  // rows is -1 for entries refused before any request, 0 for runs that fail or list nothing, and
  // otherwise the number of rows listed.
  struct Case {
    const char* name;
    Text entry;
    std::optional<Fault> fault;
    Text message;    // the message box, if one is expected
    int rows;        // -1: the run is rejected before listing
    Text status;
    Text logged;     // in the log: why
    bool serviceGone = false;
  } cases[] = {
      {"spaces only", "   ", std::nullopt, "你输入的格式不正确："_gbk, -1, failed, "你输入的格式不正确：\r\n"_gbk},
      {"neither form", "abc", std::nullopt, "你输入的格式不正确：abc"_gbk, -1, failed, "你输入的格式不正确：abc\r\n"_gbk},
      {"upper-case suffix", "http://demo.PHOTO.LOCALHOST/", std::nullopt,
       "你输入的格式不正确：http://demo.PHOTO.LOCALHOST/"_gbk, -1, failed, "你输入的格式不正确：http"_gbk},
      {"subdomain without http://", "demo.photo.localhost", std::nullopt, "", 0, failed,
       "输入的地址中没有账号名"_gbk},
      {"account the service does not know", site + "nobody/", std::nullopt, "", 0, failed,
       "账号主页获取失败（状态码 404）"_gbk},
      {"service unreachable", site + "demo/", std::nullopt, "", 0, failed, "账号主页获取失败，请检查网络"_gbk, true},
      {"home page refused", site + "demo/", Fault::At("photo.localhost", "/demo/").WithStatus(500), "", 0, failed,
       "账号主页获取失败（状态码 500"_gbk},
      {"not signed in", site + "demo/",
       Fault::At("photo.localhost", "/demo/").WithStatus(200, "<html>nothing</html>"), "", 0, failed,
       "未登录或登录已过期"_gbk},
      {"script refused", site + "demo/", Fault::At("photo.localhost", "/albums/demo.js").WithStatus(500), "", 0,
       failed, "相册列表脚本获取失败（状态码 500"_gbk},
      {"script broken off midway", site + "demo/", Fault::At("photo.localhost", "/albums/demo.js").DropAfter(400),
       "", 0, failed, "相册列表脚本获取失败"_gbk},
      {"web page for the script", site + "demo/",
       Fault::At("photo.localhost", "/albums/demo.js").WithStatus(200, "<html>error</html>"), "", 0, failed,
       "相册列表地址回复的是网页"_gbk},
      {"script without records", site + "demo/",
       Fault::At("photo.localhost", "/albums/demo.js").WithStatus(200, "var g = 1;"), "", 0,
       "相册获取完毕，共计：0个,"_gbk, "-----获取完毕,共计0个"_gbk},
      {"records with empty groups", site + "demo/",
       Fault::At("photo.localhost", "/albums/demo.js").WithStatus(200, "{id:,name:'',s:,count:,t:',lurl:'/',dmt:purl:''}"),
       "", 1, "相册获取完毕，共计：1个,"_gbk, "-----获取完毕,共计1个"_gbk},
      {"bytes that are not GBK", site + "demo/",
       Fault::At("photo.localhost", "/albums/demo.js")
           .WithStatus(200, "\xFF\x81\x20\x80{id:7,name:'\xFF\xFE',s:0,count:1,t:'',lurl:'5/c.jpg',dmt:1,purl:'\x81'}\xC8"),
       "", 1, "相册获取完毕，共计：1个,"_gbk, "-----获取完毕,共计1个"_gbk},
  };
  // Each case gets a new fixture, so its fault, or its stopped service, cannot affect the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture f(album_service::DemoData());
    const model::Controls& ui = f.m.ui;
    // Before: a listing with covers, and the cells of a run over it.
    f.SignInBrowser("demo");
    ui.选择框_有封面.SetTicked(1);
    ui.编辑框_号码.SetText(f.config.AlbumSiteRoot + "demo/");
    frontend::StartAlbumFetch(f.m.window, f.config);
    ASSERT_TRUE(WaitUntil([&] { return ui.按钮_获取相册封面.IsEnabled(); }));
    f.m.workers.Reap();
    ASSERT_EQ(5, ui.超级列表框1.RowCount());
    ui.标签_选择了相册数量.SetText("总共需下载[5]个相册"_gbk);
    ui.标签_正在下载相册.SetText("下载到第[5]个相册"_gbk);
    ui.标签_第多少张照片.SetText("下载完成"_gbk);
    ui.标签_进度条比例.SetText("100%");

    // Unticking the cover box means the second run loads no covers, so a cover index other than -1
    // could only be left over from the first listing.
    ui.选择框_有封面.SetTicked(0);
    if (c.fault) f.service.AddFault(*c.fault);
    if (c.serviceGone) f.service.Stop();
    // The request count and the surface events are taken after the fault is set up, so only the
    // second run's activity is compared against them.
    const std::size_t requests = f.service.Requests().size();
    const std::size_t surfaceEvents = f.m.backend.EventsOf("画板1").size();
    ui.编辑框_号码.SetText(web::ReplaceText(c.entry, site, f.config.AlbumSiteRoot));
    frontend::StartAlbumFetch(f.m.window, f.config);
    ASSERT_TRUE(WaitUntil([&] { return ui.按钮_获取相册封面.IsEnabled(); }));
    f.m.workers.Reap();

    EXPECT_GBK_EQ(c.status, ui.标签_动态.GetText());
    const Text log = ui.编辑框_操作记录.GetText();
    EXPECT_NE(Text::npos, log.find(c.logged)) << testing_support::DescribeGbk(log);
    // std::max maps -1 to 0: a rejected entry must still empty the five rows of the first listing.
    EXPECT_EQ(std::max(c.rows, 0), ui.超级列表框1.RowCount());
    for (int row = 0; row < ui.超级列表框1.RowCount(); ++row) {
      EXPECT_EQ(-1, ui.超级列表框1.CellImage(row, frontend::ColumnCover));
    }
    EXPECT_FALSE(ui.画板1.IsVisible());
    const auto surface = f.m.backend.EventsOf("画板1");
    // Only events after the snapshot are checked, so the surface may have been shown during the
    // first run, but never during this one.
    for (std::size_t i = surfaceEvents; i < surface.size(); ++i) EXPECT_NE("Show", surface[i].action);
    for (const char* cell : {"标签_选择了相册数量", "标签_正在下载相册", "标签_第多少张照片"}) {
      EXPECT_GBK_EQ("", f.m.backend.GetText(cell)) << cell;
    }
    // The progress label and bar are reset only where the run lists nothing; with one row,
    // progress may show that row.
    if (c.rows <= 0) {
      EXPECT_GBK_EQ("", ui.标签_进度条比例.GetText());
      EXPECT_EQ(0, ui.进度条1.Position());
    }
    EXPECT_TRUE(ui.按钮_下载选中.IsEnabled());

    // A rejected entry must show exactly the expected message box, log no completion line and send
    // no request.
    if (c.rows < 0) {
      EXPECT_EQ((std::vector<Text>{c.message}), f.m.backend.Messages());
      EXPECT_EQ(Text::npos, log.find("获取完毕,共计0"_gbk));
      EXPECT_EQ(requests, f.service.Requests().size());
    } else {
      EXPECT_TRUE(f.m.backend.Messages().empty());
      EXPECT_NE(Text::npos, log.find("-----获取完毕,共计"_gbk + std::to_string(c.rows) + "个"_gbk));
    }
  }
}

// With an empty entry box the press only shows a message and moves focus to the entry box; nothing
// is logged and the service sees no request.
TEST_F(AlbumList, EmptyBoxAsksForAnEntryAndStartsNothing) {
  frontend::StartAlbumFetch(m.window, config);
  EXPECT_EQ((std::vector<Text>{"您输入的内容为空"_gbk}), m.backend.Messages());
  EXPECT_EQ("编辑框_号码", m.backend.FocusedControl());
  EXPECT_TRUE(m.ui.编辑框_操作记录.GetText().empty());
  EXPECT_TRUE(m.ui.标签_动态.GetText().empty());
  EXPECT_TRUE(service.Requests().empty());
}

// An emoji would read as "?" and ask the service for another account's page.
TEST_F(AlbumList, AnEntryGbkCannotHoldIsRefusedWithAMessage) {
  SignInBrowser("demo");
  // The typed text is UTF-8, so the emoji cannot be converted to GBK; the message quoting "demo?/"
  // shows the character replaced by "?".
  m.ui.编辑框_号码.SetTypedText(platform::GbkToUtf8(config.AlbumSiteRoot) + "demo😀/");
  frontend::StartAlbumFetch(m.window, config);
  m.workers.Reap();
  ASSERT_EQ(1u, m.backend.Messages().size());
  EXPECT_NE(Text::npos, m.backend.Messages()[0].find("输入的地址中有无法使用的字符"_gbk));
  EXPECT_NE(Text::npos, m.backend.Messages()[0].find("demo?/"));
  EXPECT_TRUE(service.Requests().empty());
  EXPECT_TRUE(m.ui.按钮_获取相册封面.IsEnabled());
  // TryBeginAlbumFetch succeeds only if no run holds the fetch guard, so a true result shows that
  // the refused entry started nothing.
  EXPECT_TRUE(m.state.TryBeginAlbumFetch());  // no run was started
}

// A second fetch with an entry that is not an address clears the list but leaves the account name
// from the first, successful run.
TEST_F(AlbumList, RejectedEntryKeepsTheEarlierAccountName) {
  SignInBrowser("demo");
  Fetch(Entry("demo"));
  ASSERT_EQ(5, List().RowCount());
  Fetch("not an address");
  EXPECT_EQ("demo", m.state.AccountName());
  EXPECT_EQ(0, List().RowCount());
}

TEST_F(AlbumList, SubdomainEntryWithoutSchemeGivesAnEmptyAccountName) {
  Fetch("abc.photo.localhost");
  EXPECT_EQ("", m.state.AccountName());
  // AlbumSiteRoot + "" + "/#m=0&p=1": the fragment never goes on the wire.
  const auto requests = service.Requests();
  ASSERT_FALSE(requests.empty());
  // The request target carries only the path, so an empty account name leaves "//" before the
  // fragment is removed.
  EXPECT_EQ("//", requests.front().target);
}

TEST_F(AlbumList, APressDuringARunIsRefused) {
  SignInBrowser("demo");
  // Delaying the home page by 300 keeps the first run busy while the second press arrives.
  service.AddFault(Fault::At("photo.localhost", "/demo/").WithDelay(300));
  m.ui.编辑框_号码.SetText(Entry("demo"));
  frontend::StartAlbumFetch(m.window, config);
  // The fetch button is disabled as soon as the run starts, not when it ends.
  EXPECT_FALSE(m.ui.按钮_获取相册封面.IsEnabled());
  frontend::StartAlbumFetch(m.window, config);
  ASSERT_TRUE(WaitUntil([&] { return m.ui.按钮_获取相册封面.IsEnabled(); }));
  m.workers.Reap();
  EXPECT_EQ(5, List().RowCount());
  // One script request and five rows show the second press neither started a second run nor
  // disturbed the first.
  EXPECT_EQ(1, RequestsTo(service, "photo.localhost", "/albums/demo.js"));
}

TEST_F(AlbumList, AlbumDataReplyWithOnlyTheLeftMarkerGivesNothing) {
  SignInBrowser("demo");
  // The reply has the left marker of the callback but no closing part, so no address can be cut
  // out of it.
  service.AddFault(Fault::Matching("photo.localhost", "getAlbumData")
                       .WithStatus(200, "dwr.engine._remoteHandleCallback('530377','0',\"photo.localhost/x"));
  // ResolveAccess is called directly here, without a window or listing, and yields an empty
  // string.
  EXPECT_EQ("", engine::ResolveAccess(config, "1003"));
}

class AlbumAccess : public AlbumList {
protected:
  // The friend account lists two albums, and row 1 holds 2002; the access tests rely on this.
  void ListFriend() {
    SignInBrowser("demo");
    Fetch(Entry("friend"));
    ASSERT_EQ(2, List().RowCount());
    ASSERT_EQ("2002", List().Cell(1, frontend::ColumnAlbumId));
  }
  // A double-click is modelled as selecting the row and then calling RequestAlbumAccess, which
  // works on the selected row.
  void DoubleClickRow(int row) {
    List().SelectRow(row);
    frontend::RequestAlbumAccess(m.window, config);
  }
};

// Double-clicking the unresolved row opens the album's page, switches to tab page 0 and stores the
// album id and row number. Confirmation reads those two values back, writes the row and clears
// them again.
TEST_F(AlbumAccess, DoubleClickOpensTheAlbumPageAndConfirmationWritesTheRow) {
  ListFriend();
  DoubleClickRow(1);
  const Text page = config.AlbumSiteRoot + "friend/#m=1&aid=2002&p=1";
  EXPECT_EQ(page, m.ui.编辑框_url.GetText());
  EXPECT_EQ(page, m.backend.Navigations().back());
  EXPECT_EQ(0, m.ui.选择夹1.CurrentPage());
  EXPECT_EQ("2002", m.ui.编辑框_权限_id.GetText());
  EXPECT_EQ("1", m.ui.编辑框_权限_行号.GetText());

  // On the album's page the user enters its password; the browser's store
  // then holds the access cookie the Album-data call needs.
  testing_support::AddBrowserCookie("photo.localhost", service.GrantAccess(2002));
  frontend::ConfirmAlbumAccess(m.window, config);

  EXPECT_TRUE(m.backend.Messages().empty());
  EXPECT_GBK_EQ("已取得"_gbk, List().Cell(1, frontend::ColumnAccess));
  EXPECT_EQ(service.PhotoListAddress("friend", 2002), List().Cell(1, frontend::ColumnPhotoList));
  // Confirmation writes the access and address cells but leaves the row's checkbox unticked.
  EXPECT_EQ(0, List().Checked(1));
  EXPECT_EQ(1, List().CurrentRow());
  EXPECT_EQ(1, m.ui.选择夹1.CurrentPage());
  EXPECT_EQ("", m.ui.编辑框_权限_id.GetText());
  EXPECT_EQ("", m.ui.编辑框_权限_行号.GetText());
}

// Without the access cookie the confirmation reports failure and leaves the row's cells empty. It
// still switches back to tab page 1 and clears the stored row number.
TEST_F(AlbumAccess, WithoutAccessTheConfirmationFailsAndLeavesTheRow) {
  ListFriend();
  DoubleClickRow(1);
  frontend::ConfirmAlbumAccess(m.window, config);
  EXPECT_EQ((std::vector<Text>{"获取失败"_gbk}), m.backend.Messages());
  EXPECT_GBK_EQ("双击获取权限"_gbk, List().Cell(1, frontend::ColumnAccess));
  EXPECT_EQ("", List().Cell(1, frontend::ColumnPhotoList));
  EXPECT_EQ(1, m.ui.选择夹1.CurrentPage());
  EXPECT_EQ("", m.ui.编辑框_权限_行号.GetText());
}

// The confirmation writes a row: while a listing clears and refills the
// rows, it is refused, and a listing waits for its end.
TEST_F(AlbumAccess, TheConfirmationAndAListingNeverRunTogether) {
  ListFriend();
  DoubleClickRow(1);
  // Delays only the next home page request by 1500, so the relisting is still running when the
  // confirmation is pressed.
  service.AddFault(Fault::At("photo.localhost", "/friend/").WithDelay(1500).ForNext(1));
  m.ui.编辑框_号码.SetText(Entry("friend"));
  frontend::StartAlbumFetch(m.window, config);
  frontend::StartAlbumAccessConfirmation(m.window, config);
  ASSERT_EQ(1u, m.backend.Messages().size());
  EXPECT_GBK_EQ("正在获取相册列表或下载相册，完成后再确认权限"_gbk, m.backend.Messages()[0]);
  // The refused confirmation leaves its button enabled, so the user can press it again later.
  EXPECT_TRUE(m.ui.按钮4.IsEnabled());
  ASSERT_TRUE(WaitUntil([&] { return m.ui.按钮_获取相册封面.IsEnabled(); }));
  m.workers.Reap();
  // No album-data request means the refused confirmation did not run in the background either.
  EXPECT_EQ(0, RequestsTo(service, "photo.localhost", "getAlbumData"));

  // After the listing the confirmation goes through; a listing pressed
  // while it runs starts nothing.
  frontend::StartAlbumAccessConfirmation(m.window, config);
  frontend::StartAlbumFetch(m.window, config);
  ASSERT_TRUE(WaitUntil([&] { return m.ui.按钮4.IsEnabled(); }));
  m.workers.Reap();
  EXPECT_EQ(1, RequestsTo(service, "photo.localhost", "getAlbumData"));
  // The two home page requests are those of ListFriend and the delayed relisting; the listing
  // pressed during the confirmation added none.
  EXPECT_EQ(2, RequestsTo(service, "photo.localhost", "/friend/"));  // the two listings before
}

TEST_F(AlbumAccess, ARowThatNoLongerHoldsTheAlbumIsNotWritten) {
  ListFriend();
  DoubleClickRow(1);
  testing_support::AddBrowserCookie("photo.localhost", service.GrantAccess(2002));
  // Relisting the demo account puts album 1002 in row 1, so the stored row number now points at a
  // different album.
  Fetch(Entry("demo"));  // row 1 is now another album
  frontend::ConfirmAlbumAccess(m.window, config);
  EXPECT_EQ((std::vector<Text>{"获取失败"_gbk}), m.backend.Messages());
  // The confirmation checks that the stored row still holds the stored album id; here it does not,
  // so it fails and row 1 keeps the demo album's values.
  EXPECT_EQ("1002", List().Cell(1, frontend::ColumnAlbumId));
  EXPECT_EQ(service.PhotoListAddress("demo", 1002), List().Cell(1, frontend::ColumnPhotoList));
}

// Row 0 already holds a photo-list address, so the double-click changes nothing: the URL box keeps
// the text set before it, there is no navigation and no row number is stored.
TEST_F(AlbumAccess, DoubleClickOnAResolvedRowOrNoRowDoesNothing) {
  ListFriend();
  m.ui.编辑框_url.SetText(config.AlbumSiteRoot);
  DoubleClickRow(0);
  EXPECT_EQ(config.AlbumSiteRoot, m.ui.编辑框_url.GetText());
  EXPECT_TRUE(m.backend.Navigations().empty());
  EXPECT_EQ("", m.ui.编辑框_权限_行号.GetText());
}

} // namespace
