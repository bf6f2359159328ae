/*
 * Drives the main window through start-up, skinning, save-folder choice, worker shutdown and waits
 * on the GUI thread, and checks what each leaves behind. The window-based tests build their own
 * MainWindow on a temporary program directory, often swapping the applySkin hook for a recorder or
 * a no-op. The fixture clears the application style sheet before and after every test, so a skin
 * set by one test cannot satisfy the next. Start-up order is checked by pushing strings into one
 * vector from hooks and timers and comparing the whole vector at the end, so any reordering fails
 * as one comparison.
 */
#include "app/main_window.h"
#include "app/shell.h"
#include "app/skin.h"
#include "app/start_up.h"
#include "app/tab_control.h"
#include "catalogue/configuration.h"
#include "platform/codepage.h"
#include "platform/workers.h"
#include "tests/support/gbk_testing.h"
#include "tests/support/gui_testing.h"
#include "tests/support/loopback_server.h"
#include "web/paced_wait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty array, which callers test with isEmpty.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper fails the test but returns only from this helper, so the caller
// keeps running.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Converts skin n's bytes so they compare with qApp->styleSheet(); a null array for an
// out-of-range n gives an empty string.
QString SkinSheet(int n) { return QString::fromUtf8(app::SkinData(n)); }

class StartUp : public testing::Test {
protected:
  // Resetting on both sides keeps each test's style-sheet comparisons independent of test order.
  void SetUp() override { qApp->setStyleSheet(QString()); }
  void TearDown() override { qApp->setStyleSheet(QString()); }
};

// Each recorded step captures the state at its moment, so the vector shows the order of skin, save
// box, hidden wait and start page.
TEST_F(StartUp, SkinFirstThenSaveLocationThenTheHiddenWaitThenTheStartPage) {
  QTemporaryDir directory;
  testing_support::LoopbackServer site;
  site.On("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><body>相册</body></html>", "text/html; charset=utf-8");
  });
  site.Start();
  catalogue::Configuration config = catalogue::DemoConfiguration(18163);
  config.AlbumSiteRoot = site.Url("/");
  std::vector<std::string> steps;
  std::unique_ptr<app::MainWindow> window;

  app::MainWindow::Options options;
  options.shell.programDirectory = directory.path();
  // The lambda reads window, which is only assigned after make_unique returns, so the hook must
  // not run inside the constructor; the empty save location in the first expected step shows the
  // skin is applied before the save box is filled.
  options.applySkin = [&](int n) {
    steps.push_back("skin " + std::to_string(n) + ", save location '" +
                    window->Ui().编辑框_保存位置.GetText() + "'");
    app::ApplySkin(n);
  };
  window = std::make_unique<app::MainWindow>(config, app::Handlers{}, options);
  // The save box reports GBK platform::Text, so the directory is converted once here for the
  // comparisons while waiting and at the end.
  const platform::Text programDirectory = platform::Utf8ToGbk(directory.path().toStdString());

  // The first events the GUI thread handles are those inside the wait.
  QTimer::singleShot(0, window.get(), [&] {
    // A zero-delay timer fires only once events are processed; appearing before "started" means
    // Start spins the event loop while the window is still hidden, with the box filled, skin 13
    // applied and the browser not yet given an address.
    steps.push_back(std::string("waiting: ") + (window->isVisible() ? "shown" : "hidden") +
                    (window->Ui().编辑框_保存位置.GetText() == programDirectory ? ", save location set" : "") +
                    (qApp->styleSheet() == SkinSheet(13) ? ", skinned" : "") + ", browser at '" +
                    window->Ui().超文本浏览框1.Address() + "', " + std::to_string(site.ReceivedCount()) +
                    " requests");
  });
  // Start returns only after the wait, with the window shown on page 0.
  window->Start();
  steps.push_back(std::string("started: ") + (window->isVisible() ? "shown" : "hidden") + " on page " +
                  std::to_string(window->Ui().选择夹1.CurrentPage()));
  // Navigation runs asynchronously, so the address and the server hit are polled instead of read
  // once.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return window->Ui().超文本浏览框1.Address() == config.AlbumSiteRoot; }));
  // The browser really goes there.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return site.ReceivedCount() > 0; }));
  // The loopback server must have seen a request for the root path, proving a real load rather
  // than only a set address.
  EXPECT_EQ(site.Last().path, "/");

  const std::vector<std::string> expected{
      "skin 13, save location ''",
      "waiting: hidden, save location set, skinned, browser at '', 0 requests",
      "started: shown on page 0",
  };
  // Comparing the whole vector fails on a missing, extra or reordered step alike.
  EXPECT_EQ(steps, expected);
  EXPECT_GBK_EQ(programDirectory, window->Ui().编辑框_保存位置.GetText());
  window->close();
}

// The user's data folder stands in a temporary folder for the test.
class UserDataFolder {
public:
  // Whether the variable was set is kept apart from its value, so the destructor can tell unset
  // from set-to-empty.
  UserDataFolder() : m_previous(qgetenv("XDG_DATA_HOME")), m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", m_folder.path().toUtf8());
  }
  // Members are destroyed after this body, so the environment is restored before the temporary
  // folder is removed.
  ~UserDataFolder() {
    if (m_had) {
      qputenv("XDG_DATA_HOME", m_previous);
    } else {
      qunsetenv("XDG_DATA_HOME");
    }
  }
  QString Path() const { return m_folder.path(); }

private:
  QTemporaryDir m_folder;
  QByteArray m_previous;
  bool m_had;
};

// The skin comes from the program's resources alone. A shared library
// planted under the name the skin library once had, beside the program and
// in the user's data folder, is never loaded: its constructor would write
// the marker file the test names.
TEST_F(StartUp, TheSkinIsAppliedWithoutWritingOrLoadingAnyFile) {
  // XDG_DATA_HOME now points into a temporary folder for the rest of this test.
  UserDataFolder data;
  QTemporaryDir program;
  QTemporaryDir scratch;
  const QString marker = QDir(scratch.path()).filePath(QStringLiteral("planted-library-ran"));
  // ORLIO_PLANTED_LIBRARY is a path fixed at build time; an empty read means the library was not
  // built and the test cannot prove anything.
  const QByteArray planted = ReadFile(QStringLiteral(ORLIO_PLANTED_LIBRARY));
  ASSERT_FALSE(planted.isEmpty());
  const QString appData = QDir(data.Path()).filePath(QStringLiteral("orlio"));
  ASSERT_TRUE(QDir().mkpath(appData));
  // The same bytes go beside the program, at the data root and in its orlio folder, covering each
  // place a loader might search.
  for (const QString& folder : {program.path(), data.Path(), appData}) {
    WriteFile(QDir(folder).filePath(QStringLiteral("SkinH_EL.dll")), planted);
  }
  const auto entries = [](const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  // Listings include hidden entries and are taken after planting, so any file the window or skin
  // later adds or removes changes them.
  const QStringList programBefore = entries(program.path());
  const QStringList dataBefore = entries(data.Path());

  // The planted library reads the marker path from this variable, so it must be set before
  // anything could load it.
  qputenv("ORLIO_PLANTED_MARKER", marker.toUtf8());
  app::MainWindow::Options options;
  options.shell.programDirectory = program.path();
  auto window = std::make_unique<app::MainWindow>(catalogue::DemoConfiguration(18163), app::Handlers{}, options);
  window->Start();
  window->close();
  // The window is destroyed before the direct ApplySkin call, so skinning is also checked without
  // a window.
  window.reset();
  app::ApplySkin(13);
  qunsetenv("ORLIO_PLANTED_MARKER");

  // The resulting sheet equals skin 13's resource bytes, showing the skin came from resources.
  EXPECT_EQ(qApp->styleSheet(), SkinSheet(13));
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_EQ(programBefore, entries(program.path()));
  EXPECT_EQ(dataBefore, entries(data.Path()));
}

TEST_F(StartUp, TheSaveBoxStartsWithAFolderTheUserCanWrite) {
  QTemporaryDir portable;
  QTemporaryDir parent;
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath();
  // An existing temporary folder counts as a portable copy, and its default save folder is the
  // folder itself.
  EXPECT_TRUE(app::IsPortableCopy(portable.path()));
  EXPECT_EQ(portable.path(), app::DefaultSaveFolder(portable.path()));
  // A folder that does not exist ("gone" under an empty parent) falls back to the pictures folder,
  // or home when none is configured.
  EXPECT_EQ(pictures, app::DefaultSaveFolder(QDir(parent.path()).filePath(QStringLiteral("gone"))));
  // Only checked where an installed program directory exists on this machine.
  if (QFileInfo(app::InstalledProgramDirectory()).isDir()) {
    EXPECT_EQ(pictures, app::DefaultSaveFolder(app::InstalledProgramDirectory()));
  }
}

TEST_F(StartUp, ThereAreThirtyThreeDistinctSkinsThatAllParse) {
  // Numbers 0, 34 and -1 give null data, bounding the valid range at 1 through SkinCount.
  EXPECT_TRUE(app::SkinData(0).isNull());
  EXPECT_TRUE(app::SkinData(34).isNull());
  EXPECT_TRUE(app::SkinData(-1).isNull());
  std::set<QByteArray> seen;
  // Static so the capture-less lambda below can reach it and convert to a QtMessageHandler
  // pointer; cleared because a static survives repeated runs.
  static QStringList complaints;
  complaints.clear();
  // Qt's style-sheet parser reports through the message handler, so collecting messages catches
  // sheets that fail to parse; the previous handler is restored after the loop.
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    complaints.append(m);
  });
  QWidget probe;
  auto* button = new QPushButton(QStringLiteral("按钮"), &probe);
  // Polishing and grabbing force each sheet to be parsed and painted now, instead of lazily after
  // the loop has moved on.
  for (int n = 1; n <= app::SkinCount; ++n) {
    SCOPED_TRACE(n);
    const QByteArray skin = app::SkinData(n);
    EXPECT_FALSE(skin.isEmpty());
    // Identical byte arrays collapse in the set, so a size of SkinCount proves every skin differs.
    seen.insert(skin);
    qApp->setStyleSheet(QString::fromUtf8(skin));
    button->ensurePolished();
    probe.grab();
  }
  qInstallMessageHandler(previous);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(app::SkinCount));
  // All messages are printed on failure to show which sheet complained.
  EXPECT_TRUE(complaints.filter(QStringLiteral("parse")).isEmpty()) << complaints.join(u'\n').toStdString();
}

TEST_F(StartUp, ClosingTheWindowStopsRunningAndPausedWorkers) {
  QTemporaryDir directory;
  app::MainWindow::Options options;
  options.shell.programDirectory = directory.path();
  // A no-op skin keeps this test independent of skin loading.
  options.applySkin = [](int) {};
  auto window = std::make_unique<app::MainWindow>(catalogue::DemoConfiguration(18163), app::Handlers{}, options);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  std::atomic<int> ended{0};
  std::atomic<int> writes{0};
  model::Window& model = window->Model();
  // This worker writes to the status label about every paced step until a stop is requested, then
  // counts itself as ended.
  window->WorkerThreads().Start([&] {
    while (!platform::StopRequested()) {
      model.ui.标签_动态.SetText(std::to_string(++writes));
      web::PacedWait(100);
    }
    ++ended;
  });
  // The gate is paused before the second worker starts, so that worker is paused inside its long
  // wait when the window closes.
  auto gate = std::make_shared<platform::PauseGate>();
  gate->Pause();
  window->WorkerThreads().Start(
      [&] {
        // This wait is far longer than the test runs, so ended reaching 2 needs the stop to cut it
        // short.
        web::PacedWait(2000000);
        model.ui.编辑框_操作记录.AppendText("after the pause\r\n");
        ++ended;
      },
      gate);
  // More than two writes prove the first worker is running before the close.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return writes > 2; }));

  window->close();
  // ended is read immediately after close with no polling, so close must wait for both workers,
  // the paused one included.
  EXPECT_EQ(ended, 2);
  EXPECT_FALSE(window->isVisible());
}

// Counts the paint events of one widget while a flag is up.
class PaintCounter : public QObject {
public:
  // The counter keeps a reference to the flag, so the flag must outlive it; paints are counted
  // only while the flag is true.
  PaintCounter(QWidget* widget, const bool& counting) : m_counting(counting) { widget->installEventFilter(this); }
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && m_counting) ++paints;
    // Returning false lets every paint event through, so counting never changes what the widget
    // draws.
    return false;
  }

private:
  const bool& m_counting;
};

TEST_F(StartUp, AWaitOnTheGuiThreadKeepsTheWindowPaintingAndItsButtonsWorking) {
  QTemporaryDir directory;
  bool waiting = false;
  std::vector<bool> clicksDuringWait;
  app::Handlers handlers;
  // Each download click records whether it arrived while the wait was in progress.
  handlers.StartDownload = [&](model::Window&) { clicksDuringWait.push_back(waiting); };
  app::MainWindow::Options options;
  options.shell.programDirectory = directory.path();
  options.applySkin = [](int) {};
  app::MainWindow window(catalogue::DemoConfiguration(18163), handlers, options);
  window.Ui().选择夹1.SetCurrentPage(1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QWidget* status = window.Control("标签_动态");
  PaintCounter counter(status, waiting);
  // The timer fires 50 into the 600 wait on the same thread, so it can only run if PacedWait keeps
  // processing events; it changes the label to force a repaint and clicks the download button.
  QTimer::singleShot(50, &window, [&] {
    window.Ui().标签_动态.SetText("正在等待"_gbk);
    QWidget* button = window.Control("按钮_下载选中");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  });
  // The flag brackets the wait, so both the click record and the paint count reflect only what
  // happened during it.
  waiting = true;
  web::PacedWait(600);
  waiting = false;

  // Exactly one click, recorded during the wait.
  EXPECT_EQ(clicksDuringWait, std::vector<bool>{true});
  EXPECT_GT(counter.paints, 0);
}

} // namespace

ORLIO_GUI_TEST_MAIN()
