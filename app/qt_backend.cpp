/*
 * Carries out the control calls on Qt widgets registered under their layout names. Each call goes
 * through Run: on the GUI thread the work runs at once; from a worker it is queued to the GUI
 * thread and the worker blocks on the shared Sync until the work has run or shutdown begins. Sync
 * holds the shutdown flag and the count of blocked workers; BeginShutdown sets the flag, wakes
 * every waiter and closes the boxes opened for workers. Message boxes are modal on the GUI thread,
 * non-modal with the worker waiting when asked from a worker, and posted without waiting as
 * notices. Texts cross between GBK and QString on the way in and out.
 */
#include "app/qt_backend.h"

#include "app/album_list_view.h"
#include "app/drawing_surface.h"
#include "app/model/layout.h"
#include "app/qt_text.h"
#include "app/text_fit.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <utility>

namespace app {

using platform::Text;

namespace {

// Every progress value is clamped to 0..32767 before it reaches a bar: SetMaximum(50000) sets
// 32767, SetPosition(-5) sets 0.
constexpr int ProgressLimit = 32767;

// The program's texts end lines in CR LF; the multi-line box holds bare line
// feeds, so a text reads back as it was written.
QString ToBoxLines(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// The two conversions are inverses: "a\r\nb" is stored as "a\nb" and read back as "a\r\nb".
QString FromBoxLines(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

// Guards every list call that takes a column: an index outside 0..ListColumnCount-1 reads as
// empty, 0 or -1 and writes nothing.
bool ValidColumn(int column) { return column >= 0 && column < model::ListColumnCount; }

} // namespace

// Shared by shared_ptr, so queued work and blocked workers keep it alive even if the backend goes
// first. The mutex guards the flag, the waiting count and every call's done flag; changed is
// signalled when queued work ends, a worker's box closes or shutdown begins.
struct QtBackend::Sync {
  mutable std::mutex mutex;
  std::condition_variable changed;
  // Set only by BeginShutdown; once set, no new call is queued and queued work is skipped.
  bool shuttingDown = false;
  // Workers currently blocked in Run or ShowMessageFromWorker, as WaitingCalls reports.
  int waiting = 0;

  bool IsShuttingDown() const {
    std::lock_guard lock(mutex);
    return shuttingDown;
  }
};

// Caption width plus 150, but not below 260: a caption 40 pixels wide gives 260, one 200 pixels
// wide gives 350.
int MessageBoxWidth(const QString& caption, const QFont& font) {
  // Room for the caption and, beside it, the title bar's icon and buttons.
  constexpr int TitleBarExtras = 150;
  constexpr int Narrowest = 260;
  return std::max(Narrowest, QFontMetrics(font).horizontalAdvance(caption) + TitleBarExtras);
}

// The box is parented to the owner, so it also goes when the owner is deleted; callers either hold
// it in a unique_ptr (modal boxes) or set WA_DeleteOnClose.
QMessageBox* NewMessageBox(const QString& text, QWidget* owner) {
  // Owned by the window: it stays above it, goes with it, and is not
  // taken for a window of its own.
  auto* box = new QMessageBox(owner);
  box->setWindowTitle(QStringLiteral("信息："));
  box->setIcon(QMessageBox::NoIcon);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  box->setStandardButtons(QMessageBox::Ok);
  // A box as narrow as a short text leaves its caption no room beside the
  // title bar's own buttons ("信…"). A message box ignores a minimum width
  // of its own; a spacer across its grid is what widens it.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // The spacer sits in a new last row spanning every column and has zero height, so it sets only
    // the box's width.
    grid->addItem(new QSpacerItem(MessageBoxWidth(box->windowTitle(), box->font()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

QMessageBox* QtBackend::NewBox(const QString& text) const { return NewMessageBox(text, m_owner.data()); }

// openFolder backs the folder notice's open button; while it is empty, ShowNotice with a folder
// falls back to the plain notice.
void QtBackend::SetOwner(QWidget* window, std::function<void(const std::filesystem::path&)> openFolder) {
  m_owner = window;
  m_openFolder = std::move(openFolder);
}

// OnGuiThread compares with the thread this object lives on, so the backend must be created on the
// GUI thread.
QtBackend::QtBackend(QObject* parent) : QObject(parent), m_sync(std::make_shared<Sync>()) {}

// Releases any worker still blocked, with an empty result, before the backend goes.
QtBackend::~QtBackend() { BeginShutdown(); }

// Registering a name again replaces the earlier widget.
void QtBackend::Register(std::string_view name, QWidget* widget) { m_widgets[std::string(name)] = widget; }

// Null for a name never registered; the calls below treat null as a control of the wrong kind.
QWidget* QtBackend::Widget(std::string_view name) const {
  const auto found = m_widgets.find(name);
  return found == m_widgets.end() ? nullptr : found->second.data();
}

// Null both when the name is unknown and when the widget is of another class, so a call on the
// wrong kind falls to the default result.
template <class Kind>
Kind* QtBackend::As(const std::string& name) const {
  return qobject_cast<Kind*>(Widget(name));
}

bool QtBackend::OnGuiThread() const { return QThread::currentThread() == thread(); }

// The flag is set under the lock and waiters are woken after it is released; any thread may call
// this, but the boxes are closed only on the GUI thread, because widgets can be touched only
// there.
void QtBackend::BeginShutdown() {
  {
    std::lock_guard lock(m_sync->mutex);
    m_sync->shuttingDown = true;
  }
  m_sync->changed.notify_all();
  if (!OnGuiThread()) return;
  // Entries whose box was already deleted read as null and are skipped; closing a worker's box
  // fires its finished signal, which releases that worker.
  for (const QPointer<QMessageBox>& box : std::as_const(m_workerBoxes)) {
    if (box) box->close();
  }
  m_workerBoxes.clear();
}

bool QtBackend::ShuttingDown() const { return m_sync->IsShuttingDown(); }

int QtBackend::WaitingCalls() const {
  std::lock_guard lock(m_sync->mutex);
  return m_sync->waiting;
}

// Runs work on the GUI thread and hands its result back. A worker's call
// waits until the GUI thread has run it, or until shutdown releases it with
// an empty result; the work is then skipped.
template <class Work>
auto QtBackend::Run(Work work) {
  using Result = std::invoke_result_t<Work&>;
  // Waiting on the GUI thread for work queued to that same thread would never end, as its queue
  // would not be served, so here the work runs directly.
  if (OnGuiThread()) return work();

  using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
  // A void result is stored as an unused bool, so one struct serves both kinds of work.
  struct Call {
    bool done = false;
    Stored result{};
  };
  // Shared, because a worker released by shutdown returns before the queued work may run, and that
  // work still reads and writes the call.
  auto call = std::make_shared<Call>();
  std::shared_ptr<Sync> sync = m_sync;
  {
    std::lock_guard lock(sync->mutex);
    // After shutdown nothing is queued and a default result is returned: GetText gives empty,
    // RowCount 0, IsVisible false.
    if (sync->shuttingDown) return Result();
    ++sync->waiting;
  }
  QMetaObject::invokeMethod(
      this,
      [sync, call, work = std::move(work)]() mutable {
        // Shutdown may begin between queueing and running; the work is then skipped and the worker
        // was already woken by BeginShutdown.
        if (sync->IsShuttingDown()) return;
        if constexpr (std::is_void_v<Result>) {
          work();
          // done is set under the lock, so the waiting predicate cannot miss it.
          std::lock_guard lock(sync->mutex);
          call->done = true;
        } else {
          Stored result = work();
          std::lock_guard lock(sync->mutex);
          call->result = std::move(result);
          call->done = true;
        }
        // Several workers may wait on the same condition; all are woken and each checks its own
        // call.
        sync->changed.notify_all();
      },
      Qt::QueuedConnection);

  std::unique_lock lock(sync->mutex);
  sync->changed.wait(lock, [&] { return call->done || sync->shuttingDown; });
  --sync->waiting;
  if constexpr (std::is_void_v<Result>) {
    return;
  } else {
    // When shutdown wins before the work is done the caller gets a default result; if the work
    // finished, its result is returned even during shutdown.
    return call->done ? std::move(call->result) : Result();
  }
}

// Characters GBK cannot hold come back as "?"; GetTypedText keeps them.
Text QtBackend::GetText(model::ControlName control) { return ToGbk(WidgetText(control)); }

std::string QtBackend::GetTypedText(model::ControlName control) { return WidgetText(control).toStdString(); }

void QtBackend::SetText(model::ControlName control, const Text& value) { SetWidgetText(control, ToQt(value)); }

void QtBackend::SetTypedText(model::ControlName control, const std::string& utf8) {
  SetWidgetText(control, QString::fromStdString(utf8));
}

// Drop-down lists and tab controls give their current entry's or page's text; SetWidgetText has no
// branch for either, so their text can be read but not set. Any other kind reads as empty.
QString QtBackend::WidgetText(model::ControlName control) {
  return Run([this, name = std::string(control)]() -> QString {
    QWidget* widget = Widget(name);
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      text = edit->text();
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
      text = FromBoxLines(box->toPlainText());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      text = button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      text = group->title();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      text = combo->currentText();
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
      text = tabs->tabText(tabs->currentIndex());
    }
    return text;
  });
}

// Signals are blocked so that handlers listening for text changes do not run on the program's own
// writes. FitText and NameAfterText run after every write, whatever the widget's kind.
void QtBackend::SetWidgetText(model::ControlName control, const QString& value) {
  Run([this, name = std::string(control), text = value] {
    QWidget* widget = Widget(name);
    if (!widget) return;
    const QSignalBlocker quiet(widget);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
      box->setPlainText(ToBoxLines(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setTitle(text);
    }
    FitText(widget);
    NameAfterText(widget);
  });
}

// The caret is moved to the end first, so the user's caret or selection in the box does not decide
// where the text lands; end(false) moves the line edit's caret without selecting. Kinds other than
// these three are left as they are.
void QtBackend::AppendText(model::ControlName control, const Text& value) {
  Run([this, name = std::string(control), text = ToQt(value)] {
    QWidget* widget = Widget(name);
    if (!widget) return;
    const QSignalBlocker quiet(widget);
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
      QTextCursor cursor = box->textCursor();
      cursor.movePosition(QTextCursor::End);
      box->setTextCursor(cursor);
      box->insertPlainText(ToBoxLines(text));
      box->ensureCursorVisible();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->end(false);
      edit->insert(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(label->text() + text);
      FitText(label);
      NameAfterText(label);
    }
  });
}

// isHidden reports the control's own hidden flag, so a control on a page not showing still reads
// visible unless it was hidden itself.
bool QtBackend::IsVisible(model::ControlName control) {
  return Run([this, name = std::string(control)] {
    const QWidget* widget = Widget(name);
    return widget && !widget->isHidden();
  });
}

void QtBackend::SetVisible(model::ControlName control, bool visible) {
  Run([this, name = std::string(control), visible] {
    if (QWidget* widget = Widget(name)) widget->setVisible(visible);
  });
}

// WA_ForceDisabled is set only by an explicit setEnabled(false) on this widget, so a control
// inside a disabled group box still reads enabled.
bool QtBackend::IsEnabled(model::ControlName control) {
  return Run([this, name = std::string(control)] {
    const QWidget* widget = Widget(name);
    return widget && !widget->testAttribute(Qt::WA_ForceDisabled);
  });
}

void QtBackend::SetEnabled(model::ControlName control, bool enabled) {
  Run([this, name = std::string(control), enabled] {
    if (QWidget* widget = Widget(name)) widget->setEnabled(enabled);
  });
}

void QtBackend::SetFocus(model::ControlName control) {
  Run([this, name = std::string(control)] {
    if (QWidget* widget = Widget(name)) widget->setFocus(Qt::OtherFocusReason);
  });
}

// 1 only for a checkable button that is checked; a plain button or a missing control reads 0.
int QtBackend::GetTicked(model::ControlName control) {
  return Run([this, name = std::string(control)] {
    const auto* box = As<QAbstractButton>(name);
    return box && box->isCheckable() && box->isChecked() ? 1 : 0;
  });
}

// Any non-zero value ticks: SetTicked(2) reads back as 1. Non-checkable buttons are left alone.
void QtBackend::SetTicked(model::ControlName control, int ticked) {
  Run([this, name = std::string(control), ticked] {
    auto* box = As<QAbstractButton>(name);
    if (!box || !box->isCheckable()) return;
    const QSignalBlocker quiet(box);
    box->setChecked(ticked != 0);
  });
}

// Controls that are neither a drop-down list nor a tab control read 0.
int QtBackend::GetSelection(model::ControlName control) {
  return Run([this, name = std::string(control)] {
    if (const auto* combo = As<QComboBox>(name)) return combo->currentIndex();
    if (const auto* tabs = As<QTabWidget>(name)) return tabs->currentIndex();
    return 0;
  });
}

// An out-of-range page is ignored: with three pages, index 3 leaves the current page showing.
void QtBackend::SetSelection(model::ControlName control, int index) {
  Run([this, name = std::string(control), index] {
    if (auto* combo = As<QComboBox>(name)) {
      const QSignalBlocker quiet(combo);
      combo->setCurrentIndex(index);
    } else if (auto* tabs = As<QTabWidget>(name)) {
      // Not blocked: the tab control shows and hides its pages on this signal,
      // and no handler listens to it.
      if (index >= 0 && index < tabs->count()) tabs->setCurrentIndex(index);
    }
  });
}

int QtBackend::GetMinimum(model::ControlName control) {
  return Run([this, name = std::string(control)] {
    const auto* bar = As<QProgressBar>(name);
    return bar ? bar->minimum() : 0;
  });
}

// A range change keeps the position inside the new range, as the platform's
// progress bar does, instead of resetting it.
void QtBackend::SetMinimum(model::ControlName control, int value) {
  // QProgressBar raises the maximum when the new minimum passes it. A 0..100 bar at 40 given
  // minimum 60 becomes 60..100 at 60.
  Run([this, name = std::string(control), value = std::clamp(value, 0, ProgressLimit)] {
    auto* bar = As<QProgressBar>(name);
    if (!bar) return;
    const int position = bar->value();
    bar->setMinimum(value);
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  });
}

int QtBackend::GetMaximum(model::ControlName control) {
  return Run([this, name = std::string(control)] {
    const auto* bar = As<QProgressBar>(name);
    return bar ? bar->maximum() : 0;
  });
}

// A 0..100 bar at 80 given maximum 50 becomes 0..50 at 50.
void QtBackend::SetMaximum(model::ControlName control, int value) {
  Run([this, name = std::string(control), value = std::clamp(value, 0, ProgressLimit)] {
    auto* bar = As<QProgressBar>(name);
    if (!bar) return;
    const int position = bar->value();
    bar->setMaximum(value);
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  });
}

int QtBackend::GetPosition(model::ControlName control) {
  return Run([this, name = std::string(control)] {
    const auto* bar = As<QProgressBar>(name);
    return bar ? std::max(bar->value(), bar->minimum()) : 0;
  });
}

// Clamped twice: first to 0..32767, then to the bar's range; on a 10..50 bar, 70 sets 50 and 5
// sets 10.
void QtBackend::SetPosition(model::ControlName control, int value) {
  Run([this, name = std::string(control), value = std::clamp(value, 0, ProgressLimit)] {
    if (auto* bar = As<QProgressBar>(name)) bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
  });
}

int QtBackend::RowCount(model::ControlName list) {
  return Run([this, name = std::string(list)] {
    const auto* view = As<AlbumListView>(name);
    return view ? view->rowCount() : 0;
  });
}

// -1 when the name is not a list view.
int QtBackend::InsertRow(model::ControlName list) {
  return Run([this, name = std::string(list)] {
    auto* view = As<AlbumListView>(name);
    if (!view) return -1;
    const QSignalBlocker quiet(view);
    return view->AppendRow();
  });
}

// The selection is cleared before the rows go and signals are blocked, so selection handlers do
// not run.
void QtBackend::DeleteAllRows(model::ControlName list) {
  Run([this, name = std::string(list)] {
    auto* view = As<AlbumListView>(name);
    if (!view) return;
    const QSignalBlocker quiet(view);
    view->clearSelection();
    view->setRowCount(0);
  });
}

// item() gives null for a row out of range, which reads as empty.
Text QtBackend::GetCell(model::ControlName list, int row, int column) {
  return Run([this, name = std::string(list), row, column]() -> Text {
    const auto* view = As<AlbumListView>(name);
    const QTableWidgetItem* cell = view && ValidColumn(column) ? view->item(row, column) : nullptr;
    return cell ? ToGbk(cell->text()) : Text();
  });
}

// Only a cell that already holds an item is written; without one nothing changes.
void QtBackend::SetCell(model::ControlName list, int row, int column, const Text& value) {
  Run([this, name = std::string(list), row, column, text = ToQt(value)] {
    auto* view = As<AlbumListView>(name);
    QTableWidgetItem* cell = view && ValidColumn(column) ? view->item(row, column) : nullptr;
    if (!cell) return;
    const QSignalBlocker quiet(view);
    cell->setText(text);
    // A name longer than its column can still be read whole.
    cell->setToolTip(text);
  });
}

int QtBackend::GetRowChecked(model::ControlName list, int row) {
  return Run([this, name = std::string(list), row] {
    const auto* view = As<AlbumListView>(name);
    return view ? view->Checked(row) : 0;
  });
}

void QtBackend::SetRowChecked(model::ControlName list, int row, int checked) {
  Run([this, name = std::string(list), row, checked] {
    auto* view = As<AlbumListView>(name);
    if (!view) return;
    const QSignalBlocker quiet(view);
    view->SetChecked(row, checked);
  });
}

// -1, as for no image, when the column is invalid or the control is not a list.
int QtBackend::GetCellImage(model::ControlName list, int row, int column) {
  return Run([this, name = std::string(list), row, column] {
    const auto* view = As<AlbumListView>(name);
    return view && ValidColumn(column) ? view->CellImage(row, column) : -1;
  });
}

void QtBackend::SetCellImage(model::ControlName list, int row, int column, int imageIndex) {
  Run([this, name = std::string(list), row, column, imageIndex] {
    auto* view = As<AlbumListView>(name);
    if (!view || !ValidColumn(column)) return;
    const QSignalBlocker quiet(view);
    view->SetCellImage(row, column, imageIndex);
  });
}

// -1 also when the control is not a list view.
int QtBackend::CurrentRow(model::ControlName list) {
  return Run([this, name = std::string(list)] {
    const auto* view = As<AlbumListView>(name);
    return view ? view->FirstSelectedRow() : -1;
  });
}

void QtBackend::SelectRow(model::ControlName list, int row) {
  Run([this, name = std::string(list), row] {
    auto* view = As<AlbumListView>(name);
    if (!view) return;
    const QSignalBlocker quiet(view);
    view->MakeCurrent(row);
  });
}

int QtBackend::GetColumnWidth(model::ControlName list, int column) {
  return Run([this, name = std::string(list), column] {
    const auto* view = As<AlbumListView>(name);
    return view && ValidColumn(column) ? view->horizontalHeader()->sectionSize(column) : 0;
  });
}

void QtBackend::SetColumnWidth(model::ControlName list, int column, int width) {
  // A negative width is taken as 0.
  Run([this, name = std::string(list), column, width = std::max(width, 0)] {
    auto* view = As<AlbumListView>(name);
    if (view && ValidColumn(column)) view->horizontalHeader()->resizeSection(column, width);
  });
}

// QPixmap may be built only on the GUI thread, so the worker side converts only to QImage. Masking
// ignores the colour's top byte and keeps the alpha opaque, so pixels of exactly that RGB become
// transparent. Null pixmaps stay in the list, so image indexes keep their place.
void QtBackend::SetSmallImageList(model::ControlName list, const model::ImageList& images) {
  // Pixels are copied here; the list keeps pictures of its own.
  QList<QImage> pictures;
  for (const model::Picture& picture : images.pictures) pictures.append(ToImage(picture));
  const QColor transparent = QColor::fromRgb(images.transparentColour & 0xFFFFFFu);
  Run([this, name = std::string(list), pictures = std::move(pictures), transparent] {
    auto* view = As<AlbumListView>(name);
    if (!view) return;
    QList<QPixmap> pixmaps;
    for (const QImage& image : pictures) {
      QPixmap pixmap = QPixmap::fromImage(image);
      if (!pixmap.isNull()) pixmap.setMask(pixmap.createMaskFromColor(transparent, Qt::MaskInColor));
      pixmaps.append(pixmap);
    }
    view->SetSmallImages(std::move(pixmaps));
  });
}

// The address is recorded only when the view exists, and GetAddress gives back this text, not the
// page's later address after links or redirects; an empty address opens about:blank but reads back
// as empty.
void QtBackend::Navigate(model::ControlName browser, const Text& address) {
  // The text goes to the browser as it is: no scheme added, nothing trimmed.
  const QUrl url = address.empty() ? QUrl(QStringLiteral("about:blank")) : QUrl(ToQt(address));
  Run([this, name = std::string(browser), address, url] {
    auto* view = As<QWebEngineView>(name);
    if (!view) return;
    m_addresses[name] = address;
    view->setUrl(url);
  });
}

Text QtBackend::GetAddress(model::ControlName browser) {
  return Run([this, name = std::string(browser)]() -> Text {
    const auto found = m_addresses.find(name);
    return found == m_addresses.end() ? Text() : found->second;
  });
}

// Asks the page's script and spins a local event loop until the answer comes or m_cookieTimeLimit
// runs out; other GUI events are handled meanwhile. On a time-out the cookie reads as empty, as it
// does when no page is loaded.
Text QtBackend::GetDocumentCookie(model::ControlName browser) {
  return Run([this, name = std::string(browser)]() -> Text {
    auto* view = As<QWebEngineView>(name);
    if (!view || !view->page() || view->url().isEmpty()) return {};
    // The answer may come after the time limit, when this frame is gone.
    struct Answer {
      QString cookie;
      QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    // The answer holds a QPointer to the loop, which reads null once the loop is gone, so a late
    // reply only fills a cookie nobody reads.
    view->page()->runJavaScript(QStringLiteral("document.cookie"), [answer](const QVariant& result) {
      answer->cookie = result.toString();
      if (answer->loop) answer->loop->quit();
    });
    QTimer::singleShot(m_cookieTimeLimit, &loop, &QEventLoop::quit);
    loop.exec();
    return ToGbk(answer->cookie);
  });
}

// Returns false without queueing when the bytes are empty or do not decode, and false as well when
// the name is not a drawing surface.
bool QtBackend::DrawPicture(model::ControlName surface, const platform::ByteBuffer& encoded, int left, int top,
                            int right, int bottom) {
  // Decoding needs no widget, so it happens on the calling thread.
  QImage picture;
  if (encoded.empty() || !picture.loadFromData(encoded.data(), static_cast<int>(encoded.size())) || picture.isNull())
    return false;
  return Run([this, name = std::string(surface), picture, left, top, right, bottom] {
    auto* canvas = As<DrawingSurface>(name);
    if (!canvas) return false;
    canvas->Draw(picture, left, top, right, bottom);
    return true;
  });
}

model::Picture QtBackend::TakePicture(model::ControlName surface, int width, int height) {
  return Run([this, name = std::string(surface), width, height] {
    auto* canvas = As<DrawingSurface>(name);
    return canvas ? canvas->Take(width, height) : model::Picture();
  });
}

// On the GUI thread the box runs its own event loop until closed and is deleted on return.
void QtBackend::ShowMessage(const Text& value) {
  const QString text = ToQt(value);
  if (!OnGuiThread()) {
    ShowMessageFromWorker(text);
    return;
  }
  std::unique_ptr<QMessageBox> box(NewBox(text));
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
}

// The box is shown without modality on the GUI thread and the worker waits
// until it is closed; the window stays usable meanwhile.
void QtBackend::ShowMessageFromWorker(const QString& text) {
  // Released by either signal, whichever comes first; destroyed also covers a box deleted without
  // finishing, as when its owner goes. After shutdown the worker returns at once without a box.
  auto closed = std::make_shared<bool>(false);
  std::shared_ptr<Sync> sync = m_sync;
  {
    std::lock_guard lock(sync->mutex);
    if (sync->shuttingDown) return;
    ++sync->waiting;
  }
  auto markClosed = [sync, closed] {
    {
      std::lock_guard lock(sync->mutex);
      *closed = true;
    }
    sync->changed.notify_all();
  };
  QMetaObject::invokeMethod(
      this,
      [this, sync, text, markClosed] {
        if (sync->IsShuttingDown()) return;
        QMessageBox* box = NewBox(text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        connect(box, &QMessageBox::finished, this, markClosed);
        connect(box, &QObject::destroyed, this, markClosed);
        // Entries of boxes already deleted read null and are dropped, so the list does not grow
        // with every box.
        m_workerBoxes.removeAll(nullptr);
        m_workerBoxes.append(box);
        box->show();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(sync->mutex);
  sync->changed.wait(lock, [&] { return *closed || sync->shuttingDown; });
  --sync->waiting;
}

// From a worker or during shutdown no box is shown and -1 is returned. With no answers, whatever
// closes the box is not among the buttons, so the result is -1.
int QtBackend::Ask(const Text& text, const std::vector<Text>& answers) {
  if (!OnGuiThread() || ShuttingDown()) return -1;
  std::unique_ptr<QMessageBox> box(NewBox(ToQt(text)));
  box->setStandardButtons(QMessageBox::NoButton);
  std::vector<QPushButton*> buttons;
  for (const Text& answer : answers) buttons.push_back(box->addButton(ToQt(answer), QMessageBox::ActionRole));
  if (!buttons.empty()) {
    box->setDefaultButton(buttons.front());
    // Escape and the title bar's close answer as the last button does.
    box->setEscapeButton(buttons.back());
  }
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
  const auto chosen = std::find(buttons.begin(), buttons.end(), box->clickedButton());
  return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
}

// Posted, so it returns at once from any thread; the box deletes itself on close and is kept in
// the list so shutdown can close it.
void QtBackend::ShowNotice(const Text& value) {
  Post([this, text = ToQt(value)] {
    QMessageBox* box = NewBox(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    m_workerBoxes.removeAll(nullptr);
    m_workerBoxes.append(box);
    box->show();
  });
}

// Falls back to the plain notice when there is no folder or no open-folder callback; the button's
// click calls the callback with the folder captured at posting.
void QtBackend::ShowNotice(const Text& value, const std::filesystem::path& folder) {
  if (folder.empty() || !m_openFolder) {
    ShowNotice(value);
    return;
  }
  Post([this, text = ToQt(value), folder] {
    QMessageBox* box = NewBox(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QPushButton* open = box->addButton(QStringLiteral("打开文件夹"), QMessageBox::ActionRole);
    connect(open, &QPushButton::clicked, this, [this, folder] {
      if (m_openFolder) m_openFolder(folder);
    });
    box->setDefaultButton(QMessageBox::Ok);
    m_workerBoxes.removeAll(nullptr);
    m_workerBoxes.append(box);
    box->show();
  });
}

// Checked before queueing and again when the work runs, so work queued just before shutdown began
// is dropped as well.
void QtBackend::Post(std::function<void()> work) {
  std::shared_ptr<Sync> sync = m_sync;
  if (sync->IsShuttingDown()) return;
  // Queued even on the GUI thread, so that work posted from anywhere keeps
  // its order; the backend as context drops what is left once it is gone.
  QMetaObject::invokeMethod(
      this,
      [sync, work = std::move(work)] {
        if (!sync->IsShuttingDown()) work();
      },
      Qt::QueuedConnection);
}

// Only the GUI thread has events to dispatch here; on a worker this does nothing.
void QtBackend::PumpMessages() {
  if (OnGuiThread()) QCoreApplication::processEvents();
}

} // namespace app
