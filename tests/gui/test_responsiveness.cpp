#include "app/album_handlers.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "catalogue/addresses.h"
#include "app/frontend/album_rows.h"
#include "catalogue/configuration.h"
#include "tests/support/gbk_testing.h"
#include "tests/support/gui_testing.h"
#include "tests/support/loopback_server.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

using platform::Text;

// A reply the test holds back until it lets it go, as a server that has gone
// silent would; after a minute it goes anyway, so that a frozen window fails
// the test instead of hanging it.
class HeldReply {
public:
  void Hold() {
    std::lock_guard lock(m_mutex);
    m_released = false;
  }
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }
  void Wait() {
    m_waiting = true;
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_released; });
    m_waiting = false;
  }
  bool Waiting() const { return m_waiting; }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = true;
  std::atomic<bool> m_waiting{false};
};

class Responsiveness : public testing::Test {
protected:
  void SetUp() override {
    m_server.On("/version", [this](const httplib::Request&, httplib::Response& response) {
      m_held.Wait();
      response.set_content("##v20160105##", "text/html");
    });
    m_server.On(".*getAlbumData.*", [this](const httplib::Request&, httplib::Response& response) {
      m_held.Wait();
      response.set_content(std::string(catalogue::AlbumDataResultLeft) + m_photoList +
                               std::string(catalogue::AlbumDataResultRight),
                           "text/javascript");
    });
    m_server.On("/list/.*", [this](const httplib::Request&, httplib::Response& response) {
      m_held.Wait();
      response.set_content("var a = [];", "text/javascript");
    });
    m_server.On("/demo/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html>sign in first</html>", "text/html");
    });
    m_server.Start();
    m_config = catalogue::DemoConfiguration(18163);
    m_config.UpdateCheckUrl = m_server.Url("/version");
    m_config.AlbumSiteRoot = m_server.Url("/");

    app::MainWindow::Options options;
    options.shell.programDirectory = m_directory.path();
    options.shell.openUrl = [](const QUrl&) {};
    options.applySkin = [](int) {};
    m_window = std::make_unique<app::MainWindow>(m_config, app::AlbumHandlers(m_config), options);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  }

  void TearDown() override {
    m_held.Release();
    m_window.reset();
    m_server.Stop();
  }

  model::Controls& Ui() { return m_window->Ui(); }

  void ClickButton(std::string_view control) {
    QWidget* widget = m_window->Control(control);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }

  // The window answers a click on a tab while the request is held: the GUI
  // thread is free.
  void ExpectTheWindowAnswers() {
    auto* tabs = qobject_cast<QTabWidget*>(m_window->Control("选择夹1"));
    ASSERT_NE(tabs, nullptr);
    const int other = tabs->currentIndex() == 2 ? 1 : 2;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(other).center());
    EXPECT_TRUE(testing_support::WaitUntil([&] { return tabs->currentIndex() == other; }));
    EXPECT_TRUE(m_held.Waiting()) << "the reply was let go before the window answered";
  }

  HeldReply m_held;
  std::string m_photoList = "http://img1.localhost/list/1003.js";
  QTemporaryDir m_directory;
  testing_support::LoopbackServer m_server;
  catalogue::Configuration m_config;
  std::unique_ptr<app::MainWindow> m_window;
};

TEST_F(Responsiveness, TheVersionCheckNeverFreezesTheWindow) {
  m_held.Hold();
  Ui().选择夹1.SetCurrentPage(2);
  ClickButton("按钮_checknew");
  ASSERT_TRUE(testing_support::WaitUntil([&] { return m_held.Waiting(); }));
  EXPECT_FALSE(Ui().按钮_checknew.IsEnabled());
  ExpectTheWindowAnswers();
  // A second press while the first is out starts nothing.
  Ui().选择夹1.SetCurrentPage(2);
  ClickButton("按钮_checknew");
  EXPECT_EQ(m_server.ReceivedCount(), 1u);

  m_held.Release();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Ui().按钮_checknew.IsEnabled(); }));
  EXPECT_GBK_EQ("20160105", Ui().标签_zxbanben.GetText());
  EXPECT_GBK_EQ("有新版，联系客服获取最新版"_gbk, Ui().标签_banbenjieguo.GetText());
  EXPECT_EQ(m_server.ReceivedCount(), 1u);
}

TEST_F(Responsiveness, TheAccessConfirmationNeverFreezesTheWindow) {
  model::Window& model = m_window->Model();
  model.state.SetAccountName("demo");
  frontend::AddAlbumRow(model, "1002", "其他"_gbk, "3", "http://img1.localhost/list/1002.js", std::nullopt);
  const int row = frontend::AddAlbumRow(model, "1003", "上锁的相册"_gbk, "4", {}, std::nullopt);
  Ui().编辑框_url.SetText(catalogue::AlbumPageAddress(m_config, "demo", "1003"));
  Ui().编辑框_权限_行号.SetText(std::to_string(row));
  Ui().选择夹1.SetCurrentPage(0);

  m_held.Hold();
  ClickButton("按钮4");
  ASSERT_TRUE(testing_support::WaitUntil([&] { return m_held.Waiting(); }));
  EXPECT_FALSE(Ui().按钮4.IsEnabled());
  ExpectTheWindowAnswers();

  m_held.Release();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Ui().按钮4.IsEnabled(); }));
  // What follows the reply, in its order: the row, then the album tab.
  EXPECT_GBK_EQ("已取得"_gbk, Ui().超级列表框1.Cell(row, frontend::ColumnAccess));
  EXPECT_GBK_EQ(m_photoList, Ui().超级列表框1.Cell(row, frontend::ColumnPhotoList));
  EXPECT_EQ(1, Ui().选择夹1.CurrentPage());
  EXPECT_GBK_EQ("", Ui().编辑框_权限_行号.GetText());
}

TEST_F(Responsiveness, EnterInTheAccountBoxFetchesTheAlbums) {
  Ui().选择夹1.SetCurrentPage(1);
  auto* box = qobject_cast<QLineEdit*>(m_window->Control("编辑框_号码"));
  ASSERT_NE(box, nullptr);
  box->setFocus();
  box->setText(QString::fromStdString(m_server.Url("/demo/")));
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    return Ui().编辑框_操作记录.GetText().find("-----获取完毕"_gbk) != Text::npos;
  }));
  EXPECT_EQ(m_server.Last().path, "/demo/");
  // The home page named no album list: the status label says the listing failed.
  EXPECT_GBK_EQ("相册获取失败，原因见操作记录"_gbk, Ui().标签_动态.GetText());
}

TEST_F(Responsiveness, EnterOnALockedRowOpensItsAlbumPage) {
  model::Window& model = m_window->Model();
  model.state.SetAccountName("demo");
  frontend::AddAlbumRow(model, "1002", "其他"_gbk, "3", "http://img1.localhost/list/1002.js", std::nullopt);
  frontend::AddAlbumRow(model, "1003", "上锁的相册"_gbk, "4", {}, std::nullopt);
  Ui().选择夹1.SetCurrentPage(1);
  QWidget* list = m_window->Control("超级列表框1");
  ASSERT_NE(list, nullptr);
  Ui().超级列表框1.SelectRow(1);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(0, Ui().选择夹1.CurrentPage());
  EXPECT_GBK_EQ("1003", Ui().编辑框_权限_id.GetText());
  EXPECT_GBK_EQ(catalogue::AlbumPageAddress(m_config, "demo", "1003"), Ui().编辑框_url.GetText());
}

// Closing in the middle of a run asks first; going on keeps the run, closing
// stops it at once (it does not wait for the photo list the service holds
// back) and leaves nothing half-written.
TEST_F(Responsiveness, ClosingDuringARunAsksAndAClosingStopsTheRun) {
  QTemporaryDir save;
  model::Window& window = m_window->Model();
  // Rows keep the photo list's address without its scheme, as the service writes it.
  const std::string list = m_server.Url("/list/1003.js").substr(std::string_view("http://").size());
  const int row = frontend::AddAlbumRow(window, "1003", "旅行"_gbk, "3", list, std::nullopt);
  Ui().超级列表框1.SetChecked(row, 1);
  Ui().编辑框_保存位置.SetText(app::ToGbk(save.path()));
  m_held.Hold();
  Ui().选择夹1.SetCurrentPage(1);
  ClickButton("按钮_下载选中");
  ASSERT_TRUE(testing_support::WaitUntil([&] { return m_held.Waiting(); }));

  QString asked;
  const auto answer = [&](const QString& button) {
    return [&asked, button](QMessageBox* box) {
      asked = box->text();
      for (QAbstractButton* choice : box->buttons())
        if (choice->text() == button) choice->click();
    };
  };
  {
    testing_support::ModalBoxAnswerer goOn(answer(QStringLiteral("继续下载")));
    EXPECT_FALSE(m_window->close());
  }
  EXPECT_TRUE(asked.contains(QStringLiteral("正在下载"))) << asked.toStdString();
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_TRUE(m_window->State().DownloadRunning());
  EXPECT_FALSE(m_window->Backend().ShuttingDown());

  asked.clear();
  {
    testing_support::ModalBoxAnswerer close(answer(QStringLiteral("关闭")));
    EXPECT_TRUE(m_window->close());
  }
  EXPECT_FALSE(asked.isEmpty());
  EXPECT_FALSE(m_window->isVisible());
  EXPECT_TRUE(m_window->Backend().ShuttingDown());
  EXPECT_TRUE(m_window->WorkerThreads().StopRequested());
  EXPECT_EQ(m_window->Backend().WaitingCalls(), 0);
  EXPECT_TRUE(m_held.Waiting()) << "the close waited for the service instead of stopping the run";
  QDirIterator files(save.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) EXPECT_FALSE(files.next().endsWith(QStringLiteral(".part")));
}

} // namespace

ORLIO_GUI_TEST_MAIN()
