/*
 * Keeps the state of the main window's controls in memory: text both in the codepage form and as
 * UTF-8, visibility, enabled, tick, selection, progress range, one list's rows and column widths,
 * a browser address and a canvas of pixels. Each setter changes the state under one mutex. Record
 * then logs an Event and calls the observer after unlocking, so tests can read the log through
 * Events or EventsOf, or react as it happens. Controls start from MainWindowLayout and are created
 * on first use by State. Questions take their answers from a queue filled by SetNextAnswers.
 */
#include "tests/support/memory_window/memory_backend.h"

#include "platform/codepage.h"

#include <algorithm>

namespace model {
namespace {

constexpr int ProgressLimit = 32767;

// Progress values are kept within 0..ProgressLimit: SetMaximum(40000) stores and records 32767,
// and SetPosition(-5) stores 0.
int ClampProgress(int value) { return std::clamp(value, 0, ProgressLimit); }

// Calls that name only a row pass column 0, so they check just the row.
bool ValidCell(const std::vector<MemoryBackend::Row>& rows, int row, int column) {
  return row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 && column < ListColumnCount;
}

} // namespace

// Scales by nearest neighbour: each target pixel copies the source pixel at x*source.width/width.
// A null source or a size that is not positive gives a null picture.
Picture ScalePicture(const Picture& source, int width, int height) {
  Picture scaled;
  if (source.IsNull() || width <= 0 || height <= 0) return scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Integer division picks the source row, so enlarging repeats rows: height 2 to 4 reads rows
    // 0, 0, 1, 1.
    const int sy = y * source.height / height;
    for (int x = 0; x < width; ++x) {
      const int sx = x * source.width / width;
      scaled.pixels[static_cast<std::size_t>(y) * width + x] =
          source.pixels[static_cast<std::size_t>(sy) * source.width + sx];
    }
  }
  return scaled;
}

MemoryBackend::MemoryBackend(PictureDecoder decoder) : m_decoder(std::move(decoder)) {
  for (const ControlLayout& layout : MainWindowLayout()) {
    // Every layout entry gets a control whose text is converted from UTF-8 into the codepage form
    // that GetText returns.
    ControlState& state = m_controls[std::string(layout.name)];
    state.text = platform::Utf8ToGbk(layout.text);
    state.visible = !layout.hidden;
  }
  for (const ListColumn& column : AlbumListColumns()) m_columnWidths.push_back(column.width);
  // The canvas size comes from that control's layout entry.
  const ControlLayout* canvas = FindControlLayout("画板1");
  m_canvas.width = canvas->width;
  m_canvas.height = canvas->height;
  // The surface's background before anything is drawn.
  m_canvas.pixels.assign(static_cast<std::size_t>(m_canvas.width) * m_canvas.height, 0xFFF0F0F0u);
}

// An unknown name gets a default ControlState. Getters therefore create controls too, and return
// defaults for controls never set.
MemoryBackend::ControlState& MemoryBackend::State(ControlName control) {
  auto found = m_controls.find(control);
  if (found == m_controls.end()) found = m_controls.emplace(std::string(control), ControlState{}).first;
  return found->second;
}

// The event is stored under the caller's lock, the observer is copied, and the lock is released
// before the call, so the observer can call back into the backend without deadlock. The caller's
// lock is unlocked on return, so nothing after Record may touch state.
void MemoryBackend::Record(std::unique_lock<std::mutex>& lock, ControlName control, std::string action,
                           const Text& text) {
  Event event{std::string(control), std::move(action), text};
  m_events.push_back(event);
  auto observer = m_observer;
  lock.unlock();
  if (observer) observer(event);
}

Text MemoryBackend::GetText(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).text;
}

void MemoryBackend::SetText(ControlName control, const Text& text) {
  std::unique_lock lock(m_mutex);
  State(control).text = text;
  // The UTF-8 copy is kept in step, so GetText and GetTypedText describe the same text.
  State(control).typed = platform::GbkToUtf8(text);
  Record(lock, control, "SetText", text);
}

std::string MemoryBackend::GetTypedText(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).typed;
}

void MemoryBackend::SetTypedText(ControlName control, const std::string& utf8) {
  std::unique_lock lock(m_mutex);
  const Text text = platform::Utf8ToGbk(utf8);
  State(control).text = text;
  State(control).typed = utf8;
  // This is logged as "SetText" with the codepage text, so the log does not tell it apart from
  // SetText.
  Record(lock, control, "SetText", text);
}

void MemoryBackend::AppendText(ControlName control, const Text& text) {
  std::unique_lock lock(m_mutex);
  State(control).text += text;
  State(control).typed += platform::GbkToUtf8(text);
  Record(lock, control, "AppendText", text);
}

bool MemoryBackend::IsVisible(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).visible;
}

void MemoryBackend::SetVisible(ControlName control, bool visible) {
  std::unique_lock lock(m_mutex);
  State(control).visible = visible;
  Record(lock, control, visible ? "Show" : "Hide");
}

bool MemoryBackend::IsEnabled(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).enabled;
}

void MemoryBackend::SetEnabled(ControlName control, bool enabled) {
  std::unique_lock lock(m_mutex);
  State(control).enabled = enabled;
  Record(lock, control, enabled ? "Enable" : "Disable");
}

void MemoryBackend::SetFocus(ControlName control) {
  std::unique_lock lock(m_mutex);
  // Only the name is stored. No control state is created and the name is not checked.
  m_focus = std::string(control);
  Record(lock, control, "SetFocus");
}

int MemoryBackend::GetTicked(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).ticked;
}

void MemoryBackend::SetTicked(ControlName control, int ticked) {
  std::unique_lock lock(m_mutex);
  // Any nonzero value is stored as 1: SetTicked(5) stores and records "1".
  State(control).ticked = ticked ? 1 : 0;
  Record(lock, control, "SetTicked", std::to_string(ticked ? 1 : 0));
}

int MemoryBackend::GetSelection(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).selection;
}

void MemoryBackend::SetSelection(ControlName control, int index) {
  std::unique_lock lock(m_mutex);
  State(control).selection = index;
  Record(lock, control, "SetSelection", std::to_string(index));
}

int MemoryBackend::GetMinimum(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).minimum;
}

void MemoryBackend::SetMinimum(ControlName control, int value) {
  std::unique_lock lock(m_mutex);
  State(control).minimum = ClampProgress(value);
  Record(lock, control, "SetMinimum", std::to_string(ClampProgress(value)));
}

int MemoryBackend::GetMaximum(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).maximum;
}

void MemoryBackend::SetMaximum(ControlName control, int value) {
  std::unique_lock lock(m_mutex);
  State(control).maximum = ClampProgress(value);
  Record(lock, control, "SetMaximum", std::to_string(ClampProgress(value)));
}

int MemoryBackend::GetPosition(ControlName control) {
  std::lock_guard lock(m_mutex);
  return State(control).position;
}

void MemoryBackend::SetPosition(ControlName control, int value) {
  std::unique_lock lock(m_mutex);
  State(control).position = ClampProgress(value);
  Record(lock, control, "SetPosition", std::to_string(ClampProgress(value)));
}

// There is one set of rows for every list. The list name is ignored when reading and only labels
// events.
int MemoryBackend::RowCount(ControlName) {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_rows.size());
}

int MemoryBackend::InsertRow(ControlName list) {
  std::unique_lock lock(m_mutex);
  m_rows.emplace_back();
  // The new row is always last, so its index is the old count: 0 for the first row.
  const int row = static_cast<int>(m_rows.size()) - 1;
  Record(lock, list, "InsertRow", std::to_string(row));
  return row;
}

void MemoryBackend::DeleteAllRows(ControlName list) {
  std::unique_lock lock(m_mutex);
  m_rows.clear();
  // The current row goes back to -1 together with the rows.
  m_currentRow = -1;
  Record(lock, list, "DeleteAllRows");
}

Text MemoryBackend::GetCell(ControlName, int row, int column) {
  std::lock_guard lock(m_mutex);
  // Reads out of range give an empty text here, 0 for checked, -1 for an image and 0 for a width.
  // Writes out of range are dropped without an event.
  if (!ValidCell(m_rows, row, column)) return {};
  return m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void MemoryBackend::SetCell(ControlName list, int row, int column, const Text& text) {
  std::unique_lock lock(m_mutex);
  if (!ValidCell(m_rows, row, column)) return;
  m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = text;
  Record(lock, list, "SetCell " + std::to_string(row) + " " + std::to_string(column), text);
}

int MemoryBackend::GetRowChecked(ControlName, int row) {
  std::lock_guard lock(m_mutex);
  if (!ValidCell(m_rows, row, 0)) return 0;
  return m_rows[static_cast<std::size_t>(row)].checked;
}

void MemoryBackend::SetRowChecked(ControlName list, int row, int checked) {
  std::unique_lock lock(m_mutex);
  if (!ValidCell(m_rows, row, 0)) return;
  m_rows[static_cast<std::size_t>(row)].checked = checked;
  Record(lock, list, "SetChecked " + std::to_string(row), std::to_string(checked));
}

int MemoryBackend::GetCellImage(ControlName, int row, int column) {
  std::lock_guard lock(m_mutex);
  if (!ValidCell(m_rows, row, column)) return -1;
  return m_rows[static_cast<std::size_t>(row)].images[static_cast<std::size_t>(column)];
}

void MemoryBackend::SetCellImage(ControlName list, int row, int column, int imageIndex) {
  std::unique_lock lock(m_mutex);
  if (!ValidCell(m_rows, row, column)) return;
  m_rows[static_cast<std::size_t>(row)].images[static_cast<std::size_t>(column)] = imageIndex;
  Record(lock, list, "SetCellImage " + std::to_string(row) + " " + std::to_string(column),
         std::to_string(imageIndex));
}

int MemoryBackend::CurrentRow(ControlName) {
  std::lock_guard lock(m_mutex);
  return m_currentRow;
}

void MemoryBackend::SelectRow(ControlName list, int row) {
  std::unique_lock lock(m_mutex);
  // An invalid row leaves the previous current row in place, and no event is logged.
  if (!ValidCell(m_rows, row, 0)) return;
  m_currentRow = row;
  Record(lock, list, "SelectRow", std::to_string(row));
}

int MemoryBackend::GetColumnWidth(ControlName, int column) {
  std::lock_guard lock(m_mutex);
  if (column < 0 || column >= ListColumnCount) return 0;
  return m_columnWidths[static_cast<std::size_t>(column)];
}

void MemoryBackend::SetColumnWidth(ControlName list, int column, int width) {
  std::unique_lock lock(m_mutex);
  if (column < 0 || column >= ListColumnCount) return;
  m_columnWidths[static_cast<std::size_t>(column)] = width;
  Record(lock, list, "SetColumnWidth " + std::to_string(column), std::to_string(width));
}

void MemoryBackend::SetSmallImageList(ControlName list, const ImageList& images) {
  std::unique_lock lock(m_mutex);
  m_smallImages = images;
  // The whole image list is replaced, and the event text is its picture count.
  Record(lock, list, "SetSmallImageList", std::to_string(images.pictures.size()));
}

void MemoryBackend::Navigate(ControlName browser, const Text& address) {
  std::unique_lock lock(m_mutex);
  m_address = address;
  // The latest address and the full history of navigations are both kept.
  m_navigations.push_back(address);
  Record(lock, browser, "Navigate", address);
}

Text MemoryBackend::GetAddress(ControlName) {
  std::lock_guard lock(m_mutex);
  return m_address;
}

Text MemoryBackend::GetDocumentCookie(ControlName) {
  std::lock_guard lock(m_mutex);
  return m_documentCookie;
}

bool MemoryBackend::DrawPicture(ControlName surface, const ByteBuffer& encoded, int left, int top, int right,
                                int bottom) {
  std::optional<Picture> decoded;
  // Decoding runs before the lock is taken, so a slow decoder never holds the mutex. With no
  // decoder or no bytes, the result is "none" and false.
  if (m_decoder && !encoded.empty()) decoded = m_decoder(encoded);
  std::unique_lock lock(m_mutex);
  if (!decoded || decoded->IsNull()) {
    Record(lock, surface, "DrawPicture", "none");
    return false;
  }
  // The picture is stretched to the rectangle: (10,10,110,60) gives 100×50. An empty or inverted
  // rectangle gives a null picture, which draws nothing yet still logs "drawn" and returns true.
  const Picture stretched = ScalePicture(*decoded, right - left, bottom - top);
  for (int y = 0; y < stretched.height; ++y) {
    for (int x = 0; x < stretched.width; ++x) {
      const int cx = left + x;
      const int cy = top + y;
      // Pixels that fall outside the canvas are clipped one by one.
      if (cx < 0 || cy < 0 || cx >= m_canvas.width || cy >= m_canvas.height) continue;
      m_canvas.pixels[static_cast<std::size_t>(cy) * m_canvas.width + cx] =
          stretched.pixels[static_cast<std::size_t>(y) * stretched.width + x];
    }
  }
  Record(lock, surface, "DrawPicture", "drawn");
  return true;
}

Picture MemoryBackend::TakePicture(ControlName, int width, int height) {
  std::lock_guard lock(m_mutex);
  // The whole canvas is scaled to the size asked for, with the same nearest-neighbour rule.
  return ScalePicture(m_canvas, width, height);
}

void MemoryBackend::ShowMessage(const Text& text) {
  std::function<void(const Text&)> handler;
  {
    std::unique_lock lock(m_mutex);
    m_messages.push_back(text);
    // The handler is copied under the lock and called after the block, so it may call back into
    // the backend.
    handler = m_messageHandler;
    // Messages and questions are logged under the same fixed control name, so EventsOf on it lists
    // both in order.
    Record(lock, "信息：", "Message", text);
  }
  if (handler) handler(text);
}

std::vector<MemoryBackend::Event> MemoryBackend::Events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<MemoryBackend::Event> MemoryBackend::EventsOf(std::string_view control) const {
  std::lock_guard lock(m_mutex);
  std::vector<Event> events;
  for (const Event& event : m_events) {
    if (event.control == control) events.push_back(event);
  }
  return events;
}

// The answer texts are ignored. Queued answers come back in order: after SetNextAnswers({1,0}) the
// calls return 1, then 0, then -1.
int MemoryBackend::Ask(const Text& text, const std::vector<Text>& /*answers*/) {
  std::unique_lock lock(m_mutex);
  m_questions.push_back(text);
  Record(lock, "信息：", "Question", text);
  if (m_answers.empty()) return -1;
  const int answer = m_answers.front();
  m_answers.erase(m_answers.begin());
  return answer;
}

std::vector<Text> MemoryBackend::Questions() const {
  std::lock_guard lock(m_mutex);
  return m_questions;
}

void MemoryBackend::SetNextAnswers(std::vector<int> answers) {
  std::lock_guard lock(m_mutex);
  // Replaces any answers still queued instead of adding to them.
  m_answers = std::move(answers);
}

void MemoryBackend::ShowNotice(const Text& text, const std::filesystem::path& folder) {
  {
    std::lock_guard lock(m_mutex);
    // The lock is released before the one-argument ShowNotice is called.
    m_noticeFolders.push_back(folder);
  }
  ShowNotice(text);
}

std::vector<std::filesystem::path> MemoryBackend::NoticeFolders() const {
  std::lock_guard lock(m_mutex);
  return m_noticeFolders;
}

std::vector<Text> MemoryBackend::Messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<Text> MemoryBackend::Navigations() const {
  std::lock_guard lock(m_mutex);
  return m_navigations;
}

std::string MemoryBackend::FocusedControl() const {
  std::lock_guard lock(m_mutex);
  return m_focus;
}

MemoryBackend::Row MemoryBackend::RowAt(int row) const {
  std::lock_guard lock(m_mutex);
  if (!ValidCell(m_rows, row, 0)) return {};
  return m_rows[static_cast<std::size_t>(row)];
}

ImageList MemoryBackend::SmallImageList() const {
  std::lock_guard lock(m_mutex);
  return m_smallImages;
}

void MemoryBackend::SetDocumentCookie(const Text& cookie) {
  std::lock_guard lock(m_mutex);
  m_documentCookie = cookie;
}

void MemoryBackend::SetMessageHandler(std::function<void(const Text&)> handler) {
  std::lock_guard lock(m_mutex);
  m_messageHandler = std::move(handler);
}

void MemoryBackend::SetEventObserver(std::function<void(const Event&)> observer) {
  std::lock_guard lock(m_mutex);
  // The observer runs on whichever thread made the change, outside the mutex.
  m_observer = std::move(observer);
}

} // namespace model
