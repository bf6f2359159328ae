/*
 * Drives the program's main window through a whole user session against the album service,
 * clicking and typing with QTest as a user would. The session signs in on the browser tab, lists
 * an account's albums, opens a password-locked album and confirms access. It then ticks that
 * album, downloads with a pause and resume, checks the finished tally, downloads again skipping
 * saved photos, and closes the window. Each public method is one numbered Step: it clears the
 * failure and note, runs its body, may save a screenshot and reports a line. RunAll chains the
 * steps with &&, and later steps rely on members set by earlier ones: the resolved row, the album
 * id and the file count at pause.
 */
#include "tools/walkthrough/walkthrough.h"

#include "app/album_list_view.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/frontend/album_rows.h"
#include "platform/cookie_store.h"
#include "tools/album-service/album_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace walkthrough {
namespace {

using Clock = std::chrono::steady_clock;

// VisibleMessageBox recognises the program's message boxes by this window title.
const QString MessageCaption = QStringLiteral("信息：");
const QString NeedsAccess = QStringLiteral("双击获取权限");
const QString AccessGranted = QStringLiteral("已取得");
const QString AccessGrantedOnPage = QStringLiteral("已取得访问权限");
const QString AllDone = QStringLiteral("全部下载完毕");
const QString DownloadFinished = QStringLiteral("下载完成");

// Column aliases for reading the album list's cells.
constexpr int AccessColumn = frontend::ColumnAccess;
constexpr int AlbumIdColumn = frontend::ColumnAlbumId;
constexpr int AddressColumn = frontend::ColumnPhotoList;
constexpr int NameColumn = frontend::ColumnName;

// The screenshot waits until the window has painted what the step did.
constexpr auto PaintSettle = 300ms;
// A paused download is taken as settled once nothing has moved for this long.
constexpr auto PauseSettle = 500ms;
// Each poll costs a script round trip, so page waits poll at this pace rather than every 10 ms.
constexpr auto PagePoll = 100ms;

QString Name(const char* control) { return QString::fromUtf8(control); }

// Quotes text as a single-quoted JavaScript literal, escaping backslash and quote and turning
// newlines into \n; it's becomes 'it\'s'. Other control characters pass through unchanged.
QString JsString(const QString& text) {
  QString quoted = QStringLiteral("'");
  for (const QChar c : text) {
    if (c == u'\\' || c == u'\'') quoted += u'\\';
    if (c == u'\n') {
      quoted += QStringLiteral("\\n");
      continue;
    }
    quoted += c;
  }
  return quoted + u'\'';
}

// Null-safe, so a control that Find failed to locate counts as hidden.
bool IsShown(QWidget* widget) { return widget && widget->isVisible(); }

// Answers the program's own modal message boxes that a click brings up
// unexpectedly: the click would otherwise never return.
class UnexpectedMessageGuard {
public:
  // Every 100 ms while the guard lives, it records the text of each visible modal message box and
  // closes it. OK is clicked when present, otherwise done is called. Closing ends the box's nested
  // event loop, which lets the blocked mouseClick return. The timer can fire then because that
  // nested loop processes events.
  UnexpectedMessageGuard() {
    m_timer.setInterval(100);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible() || !box->isModal()) continue;
        m_texts.append(box->text());
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) QTest::mouseClick(ok, Qt::LeftButton);
        else box->done(QMessageBox::Ok);
      }
    });
    m_timer.start();
  }
  const QStringList& Texts() const { return m_texts; }

private:
  QTimer m_timer;
  QStringList m_texts;
};

} // namespace

// Controls are looked up once by name; m_browser or m_list may be null, which Start checks.
// m_loads counts every finished page load, so steps can wait for the next one.
MainJob::MainJob(app::MainWindow& window, Settings settings) : m_window(window), m_settings(std::move(settings)) {
  m_browser = m_window.ControlAs<QWebEngineView>("超文本浏览框1");
  m_list = m_window.ControlAs<app::AlbumListView>("超级列表框1");
  if (m_browser) QObject::connect(m_browser, &QWebEngineView::loadFinished, &m_window, [this](bool) { ++m_loads; });
  QObject::connect(&m_window, &app::MainWindow::closed, &m_window, [this] { m_closed = true; });
  if (!m_settings.outputFolder.isEmpty()) QDir().mkpath(m_settings.outputFolder);
}

// The lambdas capture this but are tied to m_window, which can outlive the job, so they are cut
// here.
MainJob::~MainJob() {
  if (m_browser) QObject::disconnect(m_browser, nullptr, &m_window, nullptr);
  QObject::disconnect(&m_window, &app::MainWindow::closed, &m_window, nullptr);
}

// Keeps only the first reason within a step, so a low-level cause is not replaced by its caller's
// message. Always returns false, so callers can write return Fail(...).
bool MainJob::Fail(const QString& why) {
  if (m_failure.isEmpty()) m_failure = why;
  return false;
}

// Records a failure but still returns null, which the caller must handle.
QWidget* MainJob::Find(const char* control) {
  QWidget* widget = m_window.Control(control);
  if (!widget) Fail(QStringLiteral("the window has no control %1").arg(Name(control)));
  return widget;
}

void MainJob::Linger(std::chrono::milliseconds time) { QTest::qWait(static_cast<int>(time.count())); }

// Checks the condition, then processes events for 10 ms between checks. The deadline starts at
// this call, so each wait gets the full limit.
bool MainJob::WaitFor(const std::function<bool()>& condition, const QString& what) {
  const auto deadline = Clock::now() + m_settings.limit;
  while (!condition()) {
    if (Clock::now() >= deadline) return Fail(QStringLiteral("gave up waiting for %1").arg(what));
    QTest::qWait(10);
  }
  return true;
}

// Hidden or disabled controls are refused, as a user could not press them. Any message box the
// click raises counts as a failure, with its text in the reason.
bool MainJob::Click(const char* control) {
  QWidget* widget = Find(control);
  if (!widget) return false;
  if (!widget->isVisible()) return Fail(QStringLiteral("%1 is not on the screen").arg(Name(control)));
  if (!widget->isEnabled()) return Fail(QStringLiteral("%1 cannot be pressed").arg(Name(control)));
  UnexpectedMessageGuard guard;
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  if (!guard.Texts().isEmpty())
    return Fail(QStringLiteral("pressing %1 brought up the message \"%2\"").arg(Name(control), guard.Texts().join(u' ')));
  return true;
}

// Clicks the indicator square rather than the widget centre, which may fall on the label. If the
// style gives no valid rect, the click lands 8 px in and halfway down. A tick that did not change
// is a failure.
bool MainJob::ClickCheckBox(const char* control) {
  auto* box = qobject_cast<QCheckBox*>(Find(control));
  if (!box) return Fail(QStringLiteral("%1 is not a check box").arg(Name(control)));
  if (!box->isVisible()) return Fail(QStringLiteral("%1 is not on the screen").arg(Name(control)));
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  const bool before = box->isChecked();
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.isValid() ? indicator.center() : QPoint(8, box->height() / 2));
  if (box->isChecked() == before) return Fail(QStringLiteral("clicking %1 did not change its tick").arg(Name(control)));
  return true;
}

// Clicks into the box, then Ctrl+A and Backspace clear it. Printable ASCII arrives as key clicks
// and other characters as text events. The box must then read exactly the given text.
bool MainJob::TypeInto(const char* control, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(Find(control));
  if (!edit) return Fail(QStringLiteral("%1 is not an edit box").arg(Name(control)));
  if (!edit->isVisible()) return Fail(QStringLiteral("%1 is not on the screen").arg(Name(control)));
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
      QTest::keyClick(edit, static_cast<char>(c.unicode()));
    } else {
      // No key of a US keyboard makes it: it arrives as an input method would send it.
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  if (edit->text() != text)
    return Fail(QStringLiteral("%1 reads \"%2\" after typing \"%3\"").arg(Name(control), edit->text(), text));
  return true;
}

// Clicks the tab's rectangle on the bar, as a user would; nothing is clicked when the tab is
// already current.
bool MainJob::SwitchToTab(int index) {
  auto* tabs = m_window.ControlAs<QTabWidget>("选择夹1");
  if (!tabs) return Fail(QStringLiteral("the window has no tab control"));
  if (tabs->currentIndex() == index) return true;
  QTabBar* bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  return WaitFor([&] { return tabs->currentIndex() == index; }, QStringLiteral("tab %1").arg(index));
}

// runJavaScript answers asynchronously, so this spins the event loop until the callback has run.
// On failure it returns an invalid QVariant, which toBool reads as false.
QVariant MainJob::RunScript(const QString& script) {
  if (!m_browser) {
    Fail(QStringLiteral("the window has no browser"));
    return {};
  }
  // Shared with the callback, which may come after a wait that gave up.
  struct Answer {
    bool done = false;
    QVariant value;
  };
  // Shared ownership keeps Answer alive if the wait gives up and the callback arrives after this
  // function has returned.
  auto answer = std::make_shared<Answer>();
  m_browser->page()->runJavaScript(script, [answer](const QVariant& value) {
    answer->value = value;
    answer->done = true;
  });
  if (!WaitFor([&] { return answer->done; }, QStringLiteral("the page to run a script"))) return {};
  return answer->value;
}

// Wraps the condition in !!(...) so the page answers with a boolean. Each RunScript has its own
// deadline, so one slow script can stretch a page wait beyond a single limit.
bool MainJob::WaitForPage(const QString& condition, const QString& what) {
  const auto deadline = Clock::now() + m_settings.limit;
  const QString script = QStringLiteral("!!(%1)").arg(condition);
  for (;;) {
    if (RunScript(script).toBool()) return true;
    if (Clock::now() >= deadline) return Fail(QStringLiteral("gave up waiting for %1").arg(what));
    Linger(PagePoll);
  }
}

// Returns an empty string when the list or the cell is missing.
QString MainJob::CellText(int row, int column) const {
  const QTableWidgetItem* cell = m_list ? m_list->item(row, column) : nullptr;
  return cell ? cell->text() : QString();
}

// Matches by caption. When text is given, the box must read exactly that text or start with it as
// a first line, with either line ending. Empty text matches any box with the caption.
QMessageBox* MainJob::VisibleMessageBox(const QString& text) const {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    // A message is known by its first line: the end of a run adds its figures below.
    if (box && box->isVisible() && box->windowTitle() == MessageCaption &&
        (text.isEmpty() || box->text() == text || box->text().startsWith(text + QLatin1Char('\n')) ||
         box->text().startsWith(text + QStringLiteral("\r\n"))))
      return box;
  }
  return nullptr;
}

QString MainJob::OperationLog() const {
  const auto* log = m_window.ControlAs<QPlainTextEdit>("编辑框_操作记录");
  return log ? log->toPlainText() : QString();
}

// Counts every file under saveFolder, in all subfolders, whatever its type; PhotosSaved counts
// only *.jpg. Both give 0 when no save folder is set.
int MainJob::FilesSaved() const {
  if (m_settings.saveFolder.isEmpty()) return 0;
  int files = 0;
  QDirIterator found(m_settings.saveFolder, QDir::Files, QDirIterator::Subdirectories);
  while (found.hasNext()) {
    found.next();
    ++files;
  }
  return files;
}

int MainJob::PhotosSaved() const {
  if (m_settings.saveFolder.isEmpty()) return 0;
  int photos = 0;
  QDirIterator found(m_settings.saveFolder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
  while (found.hasNext()) {
    found.next();
    ++photos;
  }
  return photos;
}

// Grabs the window and paints each visible message box on top at its place relative to the window.
// Each box gets a drawn frame with a 22 px caption bar, and its title sits 8 px in with its
// baseline 15 px down. A frame that would fall outside the grab is centred instead.
QImage MainJob::Screenshot() const {
  QImage shot = m_window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  QPainter painter(&shot);
  // Message boxes are windows of their own; the window manager's frame and
  // caption are drawn here, since a grab holds only the client area.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (!box || !box->isVisible()) continue;
    const QPixmap picture = box->grab();
    constexpr int CaptionHeight = 22;
    QRect frame(box->geometry().topLeft() - m_window.geometry().topLeft() - QPoint(1, CaptionHeight + 1),
                picture.size() + QSize(2, CaptionHeight + 2));
    if (!shot.rect().contains(frame)) frame.moveCenter(shot.rect().center());
    painter.fillRect(frame, QColor(0x2d, 0x7d, 0xd2));
    painter.setPen(Qt::white);
    QFont caption = QApplication::font();
    caption.setBold(true);
    painter.setFont(caption);
    painter.drawText(frame.adjusted(8, 0, 0, 0).topLeft() + QPoint(0, 15), box->windowTitle());
    painter.drawPixmap(frame.topLeft() + QPoint(1, CaptionHeight + 1), picture);
  }
  painter.end();
  return shot;
}

// Clears the failure, note and nothing-to-show flag, then runs the body. Step 3 "album-page"
// failing saves main-job-03-album-page-FAILED.png and reports "step 03 album-page: FAILED:
// <reason>". A passing step with a note reports "ok (<note>)".
bool MainJob::Step(int number, const char* name, const Body& body, bool screenshot) {
  StepRecord record;
  record.number = number;
  record.name = QString::fromUtf8(name);
  m_failure.clear();
  m_note.clear();
  m_nothingToShow = false;
  record.ok = body();
  record.detail = record.ok ? m_note : m_failure;
  // A step that changed nothing on the screen gets no picture of its own.
  if (screenshot && !m_nothingToShow && !m_settings.outputFolder.isEmpty()) {
    Linger(PaintSettle);
    const QString file = QDir(m_settings.outputFolder)
                             .filePath(QStringLiteral("main-job-%1-%2%3.png")
                                           .arg(number, 2, 10, QLatin1Char('0'))
                                           .arg(record.name, record.ok ? QString() : QStringLiteral("-FAILED")));
    if (Screenshot().save(file)) record.screenshot = file;
  }
  if (m_settings.report) {
    QString line = QStringLiteral("step %1 %2: ").arg(number, 2, 10, QLatin1Char('0')).arg(record.name);
    line += record.ok ? QStringLiteral("ok") : QStringLiteral("FAILED: ") + record.detail;
    if (record.ok && !record.detail.isEmpty()) line += QStringLiteral(" (%1)").arg(record.detail);
    m_settings.report(line);
  }
  m_steps.push_back(record);
  return record.ok;
}

// Waits for the window to show on tab 0, for the browser to reach the configured site root, and
// for a complete document with the login element.
bool MainJob::Start() {
  return Step(0, "start", [&] {
    auto* tabs = m_window.ControlAs<QTabWidget>("选择夹1");
    if (!tabs || !m_browser || !m_list) return Fail(QStringLiteral("the window lacks its tabs, browser or album list"));
    if (!WaitFor([&] { return m_window.isVisible() && tabs->currentIndex() == 0; },
                 QStringLiteral("the window to show the sign-in tab")))
      return false;
    const QUrl root(app::ToQt(m_window.Config().AlbumSiteRoot));
    return WaitFor([&] { return m_browser->url() == root; }, QStringLiteral("the browser to open %1").arg(root.toString())) &&
           WaitForPage(QStringLiteral("document.readyState === 'complete' && document.getElementById('login')"),
                       QStringLiteral("the sign-in form"));
  });
}

bool MainJob::SignIn() {
  return Step(1, "signed-in", [&] {
    if (!SwitchToTab(0)) return false;
    // The load count is read before the form is submitted, so the wait below only accepts a load
    // that finishes afterwards.
    const int loads = m_loads;
    const QVariant submitted = RunScript(QStringLiteral("(function () {"
                                                        " var user = document.getElementById('username');"
                                                        " var password = document.getElementById('password');"
                                                        " var login = document.getElementById('login');"
                                                        " if (!user || !password || !login) return false;"
                                                        " user.value = %1; password.value = %2; login.click();"
                                                        " return true; })()")
                                             .arg(JsString(m_settings.user), JsString(m_settings.password)));
    if (!submitted.toBool()) return Fail(QStringLiteral("the sign-in form is not on the page"));
    if (!WaitFor([&] { return m_loads > loads; }, QStringLiteral("the page after signing in")) ||
        !WaitForPage(QStringLiteral("document.getElementById('signed-in')"), QStringLiteral("the signed-in page")))
      return false;
    // The sign-in counts only if the browser's cookie string contains the info cookie's name
    // followed by '='.
    const std::string cookie = m_window.Ui().超文本浏览框1.DocumentCookie();
    if (cookie.find(std::string(album_service::InfoCookieName) + "=") == std::string::npos)
      return Fail(QStringLiteral("the page's cookie holds no sign-in: \"%1\"").arg(app::ToQt(cookie)));
    return true;
  });
}

bool MainJob::ListAlbums() {
  return Step(2, "albums-listed", [&] {
    // Site root plus account plus '/', typed as a user would type the address.
    const QString home = app::ToQt(m_window.Config().AlbumSiteRoot) + m_settings.account + u'/';
    if (!SwitchToTab(1) || !TypeInto("编辑框_号码", home)) return false;
    auto* covers = m_window.ControlAs<QCheckBox>("选择框_有封面");
    if (covers && !covers->isChecked() && !ClickCheckBox("选择框_有封面")) return false;
    if (!Click("按钮_获取相册封面")) return false;
    const auto* status = m_window.ControlAs<QLabel>("标签_动态");
    const QString done = QStringLiteral("相册获取完毕，共计：%1个,").arg(m_settings.expectedAlbums);
    // Waits for both the row count and the status text that names the expected album count, so a
    // half-filled list does not pass.
    return WaitFor([&] { return m_list->rowCount() == m_settings.expectedAlbums && status && status->text() == done; },
                   QStringLiteral("\"%1\" and %2 rows").arg(done).arg(m_settings.expectedAlbums));
  });
}

bool MainJob::OpenLockedAlbum() {
  return Step(3, "album-page", [&] {
    m_resolvedRow = -1;
    m_passwordEntered = false;
    // Takes the first row whose access column asks for access; its album id is kept for later
    // steps.
    for (int row = 0; row < m_list->rowCount() && m_resolvedRow < 0; ++row)
      if (CellText(row, AccessColumn) == NeedsAccess) m_resolvedRow = row;
    if (m_resolvedRow < 0) return Fail(QStringLiteral("no row reads \"%1\"").arg(NeedsAccess));
    m_resolvedAlbumId = CellText(m_resolvedRow, AlbumIdColumn);

    // The user scrolls the row into view, then double-clicks its name.
    m_list->scrollToItem(m_list->item(m_resolvedRow, NameColumn));
    // The rectangle is read after scrolling, since an off-screen row's rectangle lies outside the
    // viewport.
    const QRect cell = m_list->visualRect(m_list->model()->index(m_resolvedRow, NameColumn));
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, cell.center());

    auto* tabs = m_window.ControlAs<QTabWidget>("选择夹1");
    const auto* rowBox = m_window.ControlAs<QLineEdit>("编辑框_权限_行号");
    // The double-click should bring up tab 0 with the row number in the request box.
    if (!WaitFor([&] { return tabs->currentIndex() == 0 && rowBox && rowBox->text() == QString::number(m_resolvedRow); },
                 QStringLiteral("the sign-in tab with the album's request")))
      return false;
    const QString aid = QStringLiteral("aid=") + m_resolvedAlbumId;
    // The album page either asks for the album's password or, to its owner,
    // says that access is granted.
    return WaitFor([&] { return m_browser->url().toString().contains(aid); },
                   QStringLiteral("the browser to open the album page")) &&
           WaitForPage(QStringLiteral("document.getElementById('album-aid') &&"
                                      " document.getElementById('album-aid').value === %1 ||"
                                      " document.getElementById('album-view') &&"
                                      " document.getElementById('album-view').style.display !== 'none' &&"
                                      " document.getElementById('album-state').textContent !== ''")
                           .arg(JsString(m_resolvedAlbumId)),
                       QStringLiteral("the album's page"));
  });
}

// True only when the form is displayed and has its password field.
bool MainJob::AlbumPageAsksForPassword() {
  return RunScript(QStringLiteral("!!(document.getElementById('album-form') &&"
                                  " document.getElementById('album-form').style.display !== 'none' &&"
                                  " document.getElementById('album-password'))"))
      .toBool();
}

bool MainJob::EnterAlbumPassword() {
  return Step(4, "album-opened", [&] {
    if (!AlbumPageAsksForPassword()) {
      // The signed-in owner is let in without a password.
      m_note = QStringLiteral("the album's owner is let in without its password");
      // Nothing changed on screen, so this step takes no screenshot.
      m_nothingToShow = true;
      if (RunScript(QStringLiteral("document.getElementById('album-state') ?"
                                   " document.getElementById('album-state').textContent : ''"))
              .toString() != AccessGrantedOnPage)
        return Fail(QStringLiteral("the album page neither asks for a password nor grants access"));
      return true;
    }
    const int loads = m_loads;
    const QVariant submitted = RunScript(QStringLiteral("(function () {"
                                                        " var password = document.getElementById('album-password');"
                                                        " var enter = document.getElementById('album-enter');"
                                                        " if (!password || !enter) return false;"
                                                        " password.value = %1; enter.click(); return true; })()")
                                             .arg(JsString(m_settings.albumPassword)));
    if (!submitted.toBool()) return Fail(QStringLiteral("the album page has no password form"));
    if (!WaitFor([&] { return m_loads > loads; }, QStringLiteral("the page after the album password")) ||
        !WaitForPage(QStringLiteral("document.getElementById('access-granted')"),
                     QStringLiteral("the page to grant access")))
      return false;
    // Set once the page grants access, before the cookie wait.
    m_passwordEntered = true;
    // A user takes longer than the cookie's trip from the browser to the
    // store the program's requests use; the walkthrough waits for it.
    const std::string cookieName = std::string(album_service::AccessCookiePrefix) + m_resolvedAlbumId.toStdString();
    // Polls the shared cookie store for a cookie named by the access prefix plus the album id.
    return WaitFor(
        [&] {
          const auto cookies = platform::CookieStore::Instance().All();
          return std::any_of(cookies.begin(), cookies.end(),
                             [&](const platform::StoredCookie& c) { return c.name == cookieName; });
        },
        QStringLiteral("the album's access cookie"));
  });
}

bool MainJob::ConfirmAccess() {
  return Step(5, "access-confirmed", [&] {
    if (!Click("按钮4")) return false;
    auto* tabs = m_window.ControlAs<QTabWidget>("选择夹1");
    QWidget* confirm = Find("按钮4");
    // Done when its button is back: the confirmation runs on a worker.
    return WaitFor(
        [&] {
          // Waits for the album tab, the access cell reading granted, a filled photo-list address
          // and the button enabled again. The row in the message is 1-based.
          return tabs->currentIndex() == 1 && CellText(m_resolvedRow, AccessColumn) == AccessGranted &&
                 !CellText(m_resolvedRow, AddressColumn).isEmpty() && confirm && confirm->isEnabled();
        },
        QStringLiteral("row %1 to read \"%2\" on the album tab").arg(m_resolvedRow + 1).arg(AccessGranted));
  });
}

bool MainJob::TickResolvedRow() {
  return Step(6, "row-ticked", [&] {
    // The row must start unticked, so that the click below is the thing that ticks it.
    if (m_list->Checked(m_resolvedRow) != 0)
      return Fail(QStringLiteral("row %1 was ticked before the user ticked it").arg(m_resolvedRow + 1));
    m_list->scrollToItem(m_list->item(m_resolvedRow, frontend::ColumnCheck));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->CheckBoxRect(m_resolvedRow).center());
    // Requires the tick state to be 1 and the row to be the first selected row.
    return WaitFor([&] { return m_list->Checked(m_resolvedRow) == 1 && m_list->FirstSelectedRow() == m_resolvedRow; },
                   QStringLiteral("row %1 ticked and selected").arg(m_resolvedRow + 1));
  });
}

bool MainJob::ChooseSaveLocation() {
  return Step(7, "save-location", [&] {
    if (m_settings.saveFolder.isEmpty()) return Fail(QStringLiteral("no save folder was given"));
    // Native separators, as a user would type the path on that platform.
    return TypeInto("编辑框_保存位置", QDir::toNativeSeparators(m_settings.saveFolder));
  });
}

bool MainJob::StartDownload() {
  return Step(8, "downloading", [&] {
    if (!Click("按钮_下载选中")) return false;
    QWidget* pause = Find("按钮_暂停线程");
    if (!WaitFor([&] { return IsShown(pause); }, QStringLiteral("the pause button"))) return false;
    // Counts files of any type. If the finished message appears first, the step fails, since
    // nothing would be left to pause.
    if (!WaitFor([&] { return FilesSaved() >= m_settings.photosBeforePause || VisibleMessageBox(AllDone); },
                 QStringLiteral("%1 photos on disk").arg(m_settings.photosBeforePause)))
      return false;
    if (VisibleMessageBox(AllDone)) return Fail(QStringLiteral("the download ended before it could be paused"));
    return true;
  });
}

bool MainJob::Pause() {
  return Step(9, "paused", [&] {
    if (!Click("按钮_暂停线程")) return false;
    QWidget* download = Find("按钮_下载选中");
    QWidget* pause = Find("按钮_暂停线程");
    QWidget* resume = Find("按钮_继续下载");
    // Pausing must leave the continue button as the only one of the three shown.
    if (!WaitFor([&] { return IsShown(resume) && !IsShown(pause) && !IsShown(download); },
                 QStringLiteral("the continue button alone")))
      return false;

    const auto* counter = m_window.ControlAs<QLabel>("标签_第多少张照片");
    const auto* bar = m_window.ControlAs<QProgressBar>("进度条1");
    struct Progress {
      QString counter;
      int files = 0;
      int position = 0;
      bool operator==(const Progress&) const = default;
    };
    // Progress is the counter label, the files on disk and the bar position; a change in any one
    // counts as movement.
    const auto now = [&] { return Progress{counter ? counter->text() : QString(), FilesSaved(), bar ? bar->value() : 0}; };
    const auto ended = [&] { return VisibleMessageBox(AllDone) != nullptr || IsShown(download); };

    // The photo in flight stops at its next pause point; from then on
    // nothing may move.
    Progress settled = now();
    // Restarts whenever progress changes. The wait ends once progress has stayed the same for
    // PauseSettle, or once the download has ended.
    auto stableSince = Clock::now();
    if (!WaitFor(
            [&] {
              if (ended()) return true;
              const Progress current = now();
              if (!(current == settled)) {
                settled = current;
                stableSince = Clock::now();
              }
              return Clock::now() - stableSince >= PauseSettle;
            },
            QStringLiteral("the paused download to settle")))
      return false;
    if (ended()) return Fail(QStringLiteral("the download ran to its end while paused"));
    // After the hold, progress must still equal the settled snapshot. settled.files is kept for
    // Continue to compare against.
    Linger(m_settings.pauseHold);
    const Progress after = now();
    if (ended() || !(after == settled))
      return Fail(QStringLiteral("the download went on while paused: \"%1\", %2 files, then \"%3\", %4 files")
                      .arg(settled.counter)
                      .arg(settled.files)
                      .arg(after.counter)
                      .arg(after.files));
    m_filesWhenPaused = settled.files;
    return true;
  });
}

bool MainJob::Continue() {
  return Step(10, "continued", [&] {
    if (!Click("按钮_继续下载")) return false;
    QWidget* pause = Find("按钮_暂停线程");
    QWidget* download = Find("按钮_下载选中");
    // Either button counts, since the download may finish before the pause button appears again.
    if (!WaitFor([&] { return IsShown(pause) || IsShown(download); }, QStringLiteral("the pause button again")))
      return false;
    return WaitFor([&] { return FilesSaved() > m_filesWhenPaused || VisibleMessageBox(AllDone); },
                   QStringLiteral("more photos after continuing"));
  });
}

bool MainJob::WaitForCompletion() {
  return Step(11, "download-complete", [&] {
    if (!WaitFor([&] { return VisibleMessageBox(AllDone) != nullptr; }, QStringLiteral("the message \"%1\"").arg(AllDone)))
      return false;
    QWidget* download = Find("按钮_下载选中");
    QWidget* pause = Find("按钮_暂停线程");
    QWidget* resume = Find("按钮_继续下载");
    // When finished, only the download button may be shown, and the counter must read the finished
    // text.
    if (!IsShown(download) || IsShown(pause) || IsShown(resume))
      return Fail(QStringLiteral("the download button is not back alone"));
    const auto* counter = m_window.ControlAs<QLabel>("标签_第多少张照片");
    if (!counter || counter->text() != DownloadFinished)
      return Fail(QStringLiteral("the photo counter reads \"%1\"").arg(counter ? counter->text() : QString()));
    return true;
  });
}

bool MainJob::AcknowledgeCompletion() {
  return Step(12, "message-closed", [&] {
    QMessageBox* box = VisibleMessageBox(AllDone);
    QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr;
    if (!ok) return Fail(QStringLiteral("the message \"%1\" has no OK button").arg(AllDone));
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    if (!WaitFor([&] { return VisibleMessageBox(AllDone) == nullptr; }, QStringLiteral("the message to close")))
      return false;
    // Saves the operation log next to the screenshots.
    if (!m_settings.outputFolder.isEmpty()) {
      QFile log(QDir(m_settings.outputFolder).filePath(QStringLiteral("operation-log.txt")));
      if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate) || log.write(OperationLog().toUtf8() + '\n') < 0)
        return Fail(QStringLiteral("cannot write %1").arg(log.fileName()));
    }
    return true;
  });
}

bool MainJob::DownloadAgainSkippingSaved() {
  // Counted before the second run, which must save nothing and report this many skipped.
  const int photos = PhotosSaved();
  const bool stepped = Step(13, "skipping-saved", [&] {
    auto* skip = m_window.ControlAs<QCheckBox>("选择框_跳过已下载");
    if (!skip) return Fail(QStringLiteral("there is no check box \"跳过已下载\""));
    if (!skip->isChecked() && !ClickCheckBox("选择框_跳过已下载")) return false;
    if (!Click("按钮_下载选中")) return false;
    if (!WaitFor([&] { return VisibleMessageBox(AllDone) != nullptr; }, QStringLiteral("the message \"%1\"").arg(AllDone)))
      return false;
    const QString text = VisibleMessageBox(AllDone)->text();
    // The tally must contain both expected phrases, the second built from the count taken before
    // the run.
    if (!text.contains(QStringLiteral("保存0张")) || !text.contains(QStringLiteral("跳过%1张").arg(photos)))
      return Fail(QStringLiteral("the second run's tally reads \"%1\", %2 photos skipped expected").arg(text).arg(photos));
    if (PhotosSaved() != photos)
      return Fail(QStringLiteral("%1 photos on disk after the second run, %2 before").arg(PhotosSaved()).arg(photos));
    return true;
  });
  // The message is closed outside the step, so the step's screenshot still shows the tally.
  if (!stepped) return false;
  QMessageBox* box = VisibleMessageBox(AllDone);
  QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr;
  if (!ok) return Fail(QStringLiteral("the message \"%1\" has no OK button").arg(AllDone));
  QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  return WaitFor([&] { return VisibleMessageBox(AllDone) == nullptr; }, QStringLiteral("the message to close"));
}

bool MainJob::Close() {
  return Step(
      14, "closed",
      [&] {
        m_window.close();
        // m_closed comes from the window's closed signal; no screenshot is taken, as the window is
        // gone.
        return WaitFor([&] { return m_closed && !m_window.isVisible(); }, QStringLiteral("the window to close"));
      },
      false);
}

bool MainJob::RunAll() {
  // && runs the steps in order and stops at the first failing step.
  return Start() && SignIn() && ListAlbums() && OpenLockedAlbum() && EnterAlbumPassword() && ConfirmAccess() &&
         TickResolvedRow() && ChooseSaveLocation() && StartDownload() && Pause() && Continue() && WaitForCompletion() &&
         AcknowledgeCompletion() && DownloadAgainSkippingSaved() && Close();
}

} // namespace walkthrough
