/*
 * Drives the main window's shell-facing buttons: choosing and opening the save location, the maker
 * and support links, and the version check. The folder picker and URL opener are replaced by
 * lambdas that record their calls, and the version URL points at a loopback server. Each case sets
 * that server's reply status and body. Every test sets up controls through Ui(), clicks a control
 * by name after switching to its tab, then checks the recorded calls, the label texts and the
 * requests the server received.
 */
#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/tab_control.h"
#include "catalogue/configuration.h"
#include "platform/codepage.h"
#include "tests/support/gbk_testing.h"
#include "tests/support/gui_testing.h"
#include "tests/support/loopback_server.h"

#include <QLabel>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

// One record per picker call; stateAtOpen is the window state's picker start folder, read while
// the picker is open, to show that state was set before the dialog appeared.
struct PickerCall {
  QString title;
  QString startFolder;
  platform::Text stateAtOpen;
};

// A window whose folder picker and system opener are scripted, on a
// configuration whose version endpoint is a loopback server.
class ShellCommands : public testing::Test {
protected:
  void SetUp() override {
    // The handler reads m_status and m_versionBody when a request arrives, so each case can change
    // the reply without restarting the server.
    m_server.On("/version", [this](const httplib::Request&, httplib::Response& response) {
      response.status = m_status;
      response.set_content(m_versionBody, "text/html");
    });
    m_server.Start();
    m_config = catalogue::DemoConfiguration(18163);
    m_config.UpdateCheckUrl = m_server.Url("/version");
    m_config.MakerPageUrl = "http://maker.localhost:18163/主页?a=1&b=2"_gbk;
    m_config.SupportChatUrl = "http://maker.localhost:18163/chat?uin=12345"_gbk;

    app::MainWindow::Options options;
    options.shell.programDirectory = m_directory.path();
    // The lambda uses m_window, which is assigned further down; it only runs on a click, after
    // construction.
    options.shell.pickFolder = [this](const QString& title, const QString& start) {
      m_pickerCalls.push_back({title, start, m_window->State().PickerStartFolder()});
      return m_pickerAnswer;
    };
    options.shell.openUrl = [this](const QUrl& target) { m_opened.push_back(target); };
    // A no-op skin keeps the window's look out of these tests.
    options.applySkin = [](int) {};
    m_window = std::make_unique<app::MainWindow>(m_config, app::Handlers{}, options);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  }

  void TearDown() override {
    m_window.reset();
    m_server.Stop();
  }

  model::Controls& Ui() { return m_window->Ui(); }
  platform::Text ProgramDirectory() const { return platform::Utf8ToGbk(m_directory.path().toStdString()); }

  // Switches to the control's tab first so the clicked widget is on the shown page, then clicks
  // its centre.
  void Click(std::string_view control, int page) {
    Ui().选择夹1.SetCurrentPage(page);
    QWidget* widget = m_window->Control(control);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }

  QTemporaryDir m_directory;
  testing_support::LoopbackServer m_server;
  std::string m_versionBody;
  int m_status = 200;
  catalogue::Configuration m_config;
  QString m_pickerAnswer;
  std::vector<PickerCall> m_pickerCalls;
  std::vector<QUrl> m_opened;
  std::unique_ptr<app::MainWindow> m_window;
};

TEST_F(ShellCommands, ChoosingALocationPutsThePickedFolderInTheBox) {
  struct Case {
    const char* what;
    std::string box;      // as typed before the click
    QString picked;
    QString startFolder;  // where the picker opens
    std::string expected;
  };
  const std::string program = m_directory.path().toStdString();
  // A null QString stands for a cancelled picker, which leaves the typed text; an empty box opens
  // the picker on the program directory; surrounding spaces are trimmed while a bare "/" keeps its
  // separator.
  const Case cases[] = {
      {"a folder", "/earlier/choice", QStringLiteral("/srv/相册"), QStringLiteral("/earlier/choice"), "/srv/相册"},
      {"a folder GBK cannot hold", "/earlier/choice", QStringLiteral("/home/u/사진 📷"),
       QStringLiteral("/earlier/choice"), "/home/u/사진 📷"},
      {"the root keeps its separator", "/earlier/choice", QStringLiteral("/"), QStringLiteral("/earlier/choice"), "/"},
      {"spaces round the path", "/earlier/choice", QStringLiteral("  /data/albums  "),
       QStringLiteral("/earlier/choice"), "/data/albums"},
      // Cancel leaves the folder the user typed.
      {"cancelled", "/home/u/사진", QString(), QStringLiteral("/home/u/사진"), "/home/u/사진"},
      {"an empty box opens on the default folder", "", QString(), m_directory.path(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so the size check counts only this click's picker call.
    m_pickerCalls.clear();
    Ui().编辑框_保存位置.SetTypedText(c.box);
    m_pickerAnswer = c.picked;
    Click("按钮_选择位置", 1);
    ASSERT_EQ(m_pickerCalls.size(), 1u);
    EXPECT_EQ(m_pickerCalls[0].title, QStringLiteral("选择相册的存放位置"));
    EXPECT_EQ(m_pickerCalls[0].startFolder, c.startFolder);
    // The start folder recorded in the window state must equal the picker's start folder converted
    // with app::ToGbk.
    EXPECT_GBK_EQ(app::ToGbk(c.startFolder), m_pickerCalls[0].stateAtOpen);
    EXPECT_EQ(c.expected, Ui().编辑框_保存位置.TypedText());
  }
}

TEST_F(ShellCommands, OpeningTheLocationOpensTheBoxTextOrTheProgramDirectory) {
  struct Case {
    const char* what;
    std::string box;  // as typed
    QString opened;
  };
  // Unlike the picker result, the typed text is opened as it stands, spaces included; an empty box
  // opens the program directory.
  const Case cases[] = {
      {"empty box", {}, m_directory.path()},
      {"a typed folder", "/tmp/我的 相册", QStringLiteral("/tmp/我的 相册")},
      {"spaces are kept", " /x ", QStringLiteral(" /x ")},
      {"a folder GBK cannot hold", "/home/u/사진", QStringLiteral("/home/u/사진")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_opened.clear();
    Ui().编辑框_保存位置.SetTypedText(c.box);
    Click("按钮3", 1);
    ASSERT_EQ(m_opened.size(), 1u);
    // Checks both the URL and the path read back from it, so a folder GBK cannot hold survives the
    // round trip.
    EXPECT_EQ(m_opened[0], QUrl::fromLocalFile(c.opened));
    EXPECT_EQ(m_opened[0].toLocalFile(), c.opened);
  }
  // Opening the location never calls the folder picker.
  EXPECT_TRUE(m_pickerCalls.empty());
}

TEST_F(ShellCommands, TheMakerPageOpensOnThePressOfTheLeftButton) {
  Ui().选择夹1.SetCurrentPage(2);
  QWidget* link = m_window->Control("标签7");
  // A right-button press and release must open nothing.
  QTest::mousePress(link, Qt::RightButton, {}, link->rect().center());
  QTest::mouseRelease(link, Qt::RightButton, {}, link->rect().center());
  EXPECT_TRUE(m_opened.empty());
  // The link opens on the left-button press itself; the release that follows must not open it
  // again.
  QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
  ASSERT_EQ(m_opened.size(), 1u);
  EXPECT_EQ(m_opened[0], QUrl(app::ToQt(m_config.MakerPageUrl)));
  QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().center());
  EXPECT_EQ(m_opened.size(), 1u);

  m_opened.clear();
  Click("按钮2", 2);
  ASSERT_EQ(m_opened.size(), 1u);
  EXPECT_EQ(m_opened[0], QUrl(app::ToQt(m_config.SupportChatUrl)));
}

TEST_F(ShellCommands, VersionCheckComparesTheLatestVersionWithTheShownOne) {
  const platform::Text same = "是最新版，有问题联系客服"_gbk;
  const platform::Text newer = "有新版，联系客服获取最新版"_gbk;
  const platform::Text noVersion = "未读到最新版本号"_gbk;
  const platform::Text earlier = "an earlier result";
  struct Case {
    const char* what;
    std::string body;
    int status;
    platform::Text latest;
    platform::Text result;  // with the earlier result in place before the check
  };
  // The latest version is the text between "##v" and the first "##" after it; a text equal to the
  // shown version gives the same-version result. Some cases give the newer result and others leave
  // the earlier one; no markers, an error status or a zero byte inside the markers clear the
  // latest version and give the no-version result.
  const Case cases[] = {
      {"the same version", "<p>latest ##v20151130## ok</p>", 200, "20151130", same},
      {"a later date", "##v20160105##", 200, "20160105", newer},
      {"an earlier date", "##v20150101##", 200, "20150101", earlier},
      {"the first ## after ##v ends it", "##v2016##more##", 200, "2016", earlier},
      {"full-width digits", platform::Utf8ToGbk("##v２０１６０２０１##"), 200,
       platform::Utf8ToGbk("２０１６０２０１"), newer},
      {"equal number written differently", "##v020151130##", 200, "020151130", earlier},
      {"a trailing space", "##v20151130 ##", 200, "20151130 ", earlier},
      {"no markers", "<html>maintenance</html>", 200, "", noVersion},
      {"an error reply", "Internal Server Error", 500, "", noVersion},
      {"the text ends at a zero byte", std::string("##v2016", 7) + std::string(1, '\0') + "0105##", 200, "",
       noVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_versionBody = c.body;
    m_status = c.status;
    // Both labels are reset before each click so every case shows whether the check overwrote
    // them.
    Ui().标签_zxbanben.SetText("stale");
    Ui().标签_banbenjieguo.SetText(earlier);
    const std::size_t before = m_server.ReceivedCount();
    Click("按钮_checknew", 2);
    // The wait ends once the check button is enabled again.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return Ui().按钮_checknew.IsEnabled(); }));
    EXPECT_GBK_EQ(c.latest, Ui().标签_zxbanben.GetText());
    EXPECT_GBK_EQ(c.result, Ui().标签_banbenjieguo.GetText());
    // Each click sends exactly one GET, and it carries no Cookie header.
    ASSERT_EQ(m_server.ReceivedCount(), before + 1);
    const testing_support::ReceivedRequest request = m_server.Last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.HeaderCount("Cookie"), 0u);
  }
  // The shown version is not changed by any check; it is the 20151130 that the same-version case
  // compares against.
  EXPECT_GBK_EQ("20151130", Ui().标签_banben.GetText());
}

// Offline, the check says so instead of showing nothing.
TEST_F(ShellCommands, AnUnreachableMakerIsSaidInTheResult) {
  // With the server stopped the request fails; the latest version is cleared and the result says
  // the maker's site cannot be reached.
  m_server.Stop();
  Ui().标签_zxbanben.SetText("stale");
  Click("按钮_checknew", 2);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Ui().按钮_checknew.IsEnabled(); }));
  EXPECT_EQ(Ui().标签_zxbanben.GetText(), "");
  EXPECT_GBK_EQ("无法连接作者网站"_gbk, Ui().标签_banbenjieguo.GetText());
}

} // namespace

ORLIO_GUI_TEST_MAIN()
