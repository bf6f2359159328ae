/*
 * Shows the album list as a QTableWidget whose cells are all painted by AlbumCellDelegate. The
 * delegate asks the view for its colours, its two check-state pictures and its small-image list at
 * paint time, so the setters only store a value and repaint. A row's check state and a cell's
 * image index live in item data under CheckRole and ImageRole. Clicks, double-clicks and Space on
 * column 0's check box flip CheckRole and emit rowCheckToggled. The name column's width follows
 * m_widestName, which MeasureNames grows as name cells change and rebuilds after rows are removed.
 */
#include "app/album_list_view.h"

#include "app/model/layout.h"
#include "app/pictures.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace app {
namespace {

// The check box's box, measured from the cell's top-left corner; CheckBoxRect clips it to the
// cell, so only the part inside the row takes clicks.
constexpr int StatePictureWidth = 60;
constexpr int StatePictureHeight = 100;
// Where a cell's text starts and ends, from the cell's edges.
constexpr int CellTextLeft = 4;
constexpr int CellTextRight = 3;
// What a column gives beside its text: both margins, the rectangle's last
// pixel and the grid line the cell does not get.
constexpr int CellTextPadding = CellTextLeft + CellTextRight + 2;

// Paints a cell as the report view does: text background, the state picture
// in column 0, a picture of the small-image list, then the text.
class AlbumCellDelegate : public QStyledItemDelegate {
public:
  // m_list is not owned; the view is the delegate's parent, so the delegate never outlives it.
  explicit AlbumCellDelegate(AlbumListView* list) : QStyledItemDelegate(list), m_list(list) {}

  // Paints in layers, moving textLeft right by the width of each picture drawn, so the text starts
  // after the state picture and the cell's image.
  void paint(QPainter* painter, const QStyleOptionViewItem& styleOption, const QModelIndex& index) const override {
    QStyleOptionViewItem option(styleOption);
    initStyleOption(&option, index);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // Clipped to the cell so that a picture larger than the cell cannot spill into its neighbours.
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, selected ? option.palette.highlight() : QBrush(m_list->TextBackground()));
    int textLeft = option.rect.left() + CellTextLeft;
    if (index.column() == 0) {
      const QPixmap picture = m_list->StatePicture(index.data(AlbumListView::CheckRole).toInt());
      painter->drawPixmap(option.rect.topLeft(), picture);
      textLeft += picture.width();
    }
    const QVariant image = index.data(AlbumListView::ImageRole);
    // A missing ImageRole, or an index outside SmallImages, draws no image and moves no text, so
    // an index left over after SetSmallImages replaced the list is never read past the list's end.
    const int imageIndex = image.isValid() ? image.toInt() : -1;
    if (imageIndex >= 0 && imageIndex < m_list->SmallImages().size()) {
      const QPixmap& picture = m_list->SmallImages().at(imageIndex);
      painter->drawPixmap(option.rect.topLeft(), picture);
      textLeft += picture.width();
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
      painter->setFont(option.font);
      painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : m_list->TextColour());
      const QRect textRect(textLeft, option.rect.top(), option.rect.right() - CellTextRight - textLeft,
                           option.rect.height());
      // Text too long for the room left is cut with an ellipsis rather than wrapped or clipped
      // mid-glyph.
      painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Every row is model::ListRowHeight high whatever its content; only the width comes from the
    // base class.
    return {QStyledItemDelegate::sizeHint(option, index).width(), model::ListRowHeight};
  }

private:
  AlbumListView* m_list;
};

} // namespace

AlbumListView::AlbumListView(QWidget* parent)
    : QTableWidget(parent), m_statePictures{CheckStatePicture(0), CheckStatePicture(1)} {
  setItemDelegate(new AlbumCellDelegate(this));
  const auto columns = model::AlbumListColumns();
  setColumnCount(static_cast<int>(columns.size()));
  QStringList titles;
  for (const model::ListColumn& column : columns)
    titles.append(QString::fromUtf8(column.title.data(), static_cast<qsizetype>(column.title.size())));
  setHorizontalHeaderLabels(titles);
  for (int i = 0; i < columnCount(); ++i) {
    horizontalHeaderItem(i)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Each column starts at its designed width from model::AlbumListColumns, the same width
    // FitNameColumn treats as the name column's minimum.
    horizontalHeader()->resizeSection(i, columns[static_cast<std::size_t>(i)].width);
  }
  QHeaderView* header = horizontalHeader();
  // Headers are not clickable and sorting is off, so rows keep the indices AppendRow gave them,
  // which every row-number caller relies on.
  header->setSectionsClickable(false);
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setMinimumSectionSize(0);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  setSortingEnabled(false);

  QHeaderView* rows = verticalHeader();
  // Rows have no header and a fixed height; the user cannot resize them.
  rows->hide();
  rows->setMinimumSectionSize(0);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(model::ListRowHeight);

  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setMouseTracking(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

  // Album names take the room the list has to their right. Only the names
  // that changed are measured: a listing of a thousand albums changes a cell
  // some twenty thousand times, and measuring every name each time held the
  // GUI thread for half a minute.
  // A tick or a count leaves the column as it is (and as the user may have
  // dragged it).
  connect(model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
    // A change confined to other columns, such as a tick in column 0 alone, leaves the name width
    // untouched.
    if (first.column() > NameColumn || last.column() < NameColumn) return;
    MeasureNames(first.row(), last.row());
    FitNameColumn();
  });
  connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] {
    // The removed row may have held the widest name, so the widest is rebuilt from the rows that
    // remain. With no rows left, nothing is measured and the column falls back to its designed
    // width.
    m_widestName = 0;
    MeasureNames(0, rowCount() - 1);
    FitNameColumn();
  });
  connect(header, &QHeaderView::sectionResized, this, [this](int column) {
    // Only a drag of another column refits the name column. FitNameColumn's own resizeSection of
    // NameColumn emits this signal too, and skipping it keeps that call from recursing.
    if (column != NameColumn) FitNameColumn();
  });
}

// A name is written once, as its row is added, so the widest only grows
// until rows go.
void AlbumListView::MeasureNames(int firstRow, int lastRow) {
  // In fractions of a pixel: eliding goes by them, and a name a fraction
  // wider than its room would lose its last characters.
  const QFontMetricsF metrics(font());
  // The start is clamped to 0 and the end to rowCount, so a range of -1 (rowsRemoved on an empty
  // table) measures nothing.
  for (int row = std::max(firstRow, 0); row <= lastRow && row < rowCount(); ++row) {
    if (const QTableWidgetItem* cell = item(row, NameColumn)) {
      // Rounded up: a name 120.3 pixels wide counts as 121, and with the padding it asks for 130.
      const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(cell->text())));
      m_widestName = std::max(m_widestName, text + CellTextPadding);
    }
  }
}

// Takes the larger of the designed width and the widest name, then caps it at the room right of
// the other visible columns, never going below the designed width. Example: designed 200, viewport
// 900, others 500, so room is 400; a widest of 350 gives 350 and a widest of 600 gives 400. With a
// viewport of 600, room is max(200, 100) = 200, so the width is 200.
void AlbumListView::FitNameColumn() {
  const int designed = model::AlbumListColumns()[NameColumn].width;
  const QHeaderView* header = horizontalHeader();
  int others = 0;
  for (int column = 0; column < columnCount(); ++column) {
    if (column != NameColumn && !header->isSectionHidden(column)) others += header->sectionSize(column);
  }
  const int room = std::max(designed, viewport()->width() - others);
  const int width = std::min(std::max(designed, m_widestName), room);
  // The section is resized only on a real change, so no sectionResized signal is raised for
  // nothing.
  if (header->sectionSize(NameColumn) != width) horizontalHeader()->resizeSection(NameColumn, width);
}

void AlbumListView::resizeEvent(QResizeEvent* event) {
  // The base class runs first so that viewport()->width() is already the new width when the column
  // is refitted.
  QTableWidget::resizeEvent(event);
  FitNameColumn();
}

void AlbumListView::SetColours(QColor text, QColor textBackground) {
  m_textColour = text;
  m_textBackground = textBackground;
  // The delegate reads the colours while painting, so a repaint is all that is needed to apply
  // them.
  viewport()->update();
}

// Every cell gets an item, so item() finds one in any appended row. Cells are selectable but not
// editable, and column 0 starts unchecked.
int AlbumListView::AppendRow() {
  const int row = rowCount();
  insertRow(row);
  for (int column = 0; column < columnCount(); ++column) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (column == 0) item->setData(CheckRole, 0);
    setItem(row, column, item);
  }
  return row;
}

// A row without a column-0 item reads as unchecked.
int AlbumListView::Checked(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  return cell ? cell->data(CheckRole).toInt() : 0;
}

void AlbumListView::SetChecked(int row, int state) {
  // Setting the data raises dataChanged for column 0 only, which the name-column handler ignores.
  if (QTableWidgetItem* cell = item(row, 0)) cell->setData(CheckRole, state);
}

int AlbumListView::CellImage(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  if (!cell) return -1;
  const QVariant image = cell->data(ImageRole);
  return image.isValid() ? image.toInt() : -1;
}

void AlbumListView::SetCellImage(int row, int column, int image) {
  // A negative image clears the role, so CellImage reads -1 and the delegate draws no picture.
  if (QTableWidgetItem* cell = item(row, column)) cell->setData(ImageRole, image < 0 ? QVariant() : QVariant(image));
}

int AlbumListView::FirstSelectedRow() const {
  int first = -1;
  // selectedRows lists only rows whose every column is selected; the lowest such row is returned.
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

void AlbumListView::MakeCurrent(int row) {
  if (row < 0 || row >= rowCount()) return;
  // Auto-scroll is switched off only around setCurrentIndex and then restored, so making a row
  // current does not scroll the list to it. Rows out of range are ignored.
  const bool scrolls = hasAutoScroll();
  setAutoScroll(false);
  selectionModel()->setCurrentIndex(model()->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  setAutoScroll(scrolls);
}

void AlbumListView::SetSmallImages(QList<QPixmap> images) {
  m_smallImages = std::move(images);
  viewport()->update();
}

// Any state other than 1 is shown with the unchecked picture.
QPixmap AlbumListView::StatePicture(int state) const { return m_statePictures[state == 1 ? 1 : 0]; }

QRect AlbumListView::CheckBoxRect(int row) const {
  const QRect cell = visualRect(model()->index(row, 0));
  // A row with no valid visual rect, such as one out of range, gives an empty rect that contains
  // no point.
  if (!cell.isValid()) return {};
  return cell.intersected(QRect(cell.topLeft(), QSize(StatePictureWidth, StatePictureHeight)));
}

int AlbumListView::CheckBoxRowAt(const QPoint& position) const {
  const QModelIndex index = indexAt(position);
  if (!index.isValid() || index.column() != 0) return -1;
  return CheckBoxRect(index.row()).contains(position) ? index.row() : -1;
}

// Any state other than 1 becomes 1. Only the mouse and key handlers call this, so SetChecked from
// code never raises rowCheckToggled.
void AlbumListView::ToggleByUser(int row) {
  const int state = Checked(row) == 1 ? 0 : 1;
  SetChecked(row, state);
  Q_EMIT rowCheckToggled(row, state);
}

void AlbumListView::mousePressEvent(QMouseEvent* event) {
  // The right button toggles a check box as well; other buttons always go to the base class.
  const int row = (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
                      ? CheckBoxRowAt(event->position().toPoint())
                      : -1;
  if (row < 0) {
    QTableWidget::mousePressEvent(event);
    return;
  }
  // The check box takes the click; the selection is left to the handler.
  setFocus(Qt::MouseFocusReason);
  ToggleByUser(row);
  event->accept();
}

void AlbumListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
                      ? CheckBoxRowAt(event->position().toPoint())
                      : -1;
  if (row >= 0) {
    ToggleByUser(row);
    event->accept();
  } else {
    QTableWidget::mouseDoubleClickEvent(event);
  }
  // Raised on any left double-click, whether or not it also toggled a check box.
  if (event->button() == Qt::LeftButton) Q_EMIT listDoubleClicked();
}

void AlbumListView::keyPressEvent(QKeyEvent* event) {
  // Plain Space toggles the current row's check box; Space with a modifier goes to the base class.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
    ToggleByUser(currentIndex().row());
    event->accept();
    return;
  }
  // Enter on a row does what a double-click does.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    event->accept();
    Q_EMIT listDoubleClicked();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

} // namespace app
