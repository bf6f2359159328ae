/*
 * Checks the main window against the layout table model::MainWindowLayout(): each control's name,
 * widget kind, geometry, parent, page, initial text and font, plus colours, borders, tabs, window
 * flags, the album list, accessible names, the read-only log and that no text is clipped. The
 * WindowLayout fixture builds one window for the whole suite and applies the program skin, so a
 * change one test makes is seen by the tests after it; tests therefore put back texts they set and
 * delete rows they add. QtTexts, WindowFont and WindowOnScreen run without the fixture and build
 * their own dialogs or window. Texts cross between GBK platform::Text and QString through
 * FromSource, ToQt and ToGbk.
 */
#include "app/album_list_view.h"
#include "app/drawing_surface.h"
#include "app/main_window.h"
#include "app/model/layout.h"
#include "app/qt_backend.h"
#include "app/qt_text.h"
#include "app/shell.h"
#include "app/skin.h"
#include "app/start_up.h"
#include "app/tab_control.h"
#include "app/frontend/album_rows.h"
#include "catalogue/configuration.h"
#include "platform/codepage.h"
#include "tests/support/gbk_testing.h"
#include "tests/support/gui_testing.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QLocale>
#include <QMessageBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <cmath>

#include <memory>

namespace {

using model::ControlKind;
using model::ControlLayout;

// A Chinese path in MakerPageUrl makes the 标签7 checks run on non-ASCII text.
catalogue::Configuration TestConfiguration() {
  catalogue::Configuration config = catalogue::DemoConfiguration(18163);
  config.MakerPageUrl = "http://maker.localhost:18163/作者"_gbk;
  return config;
}

// Maps each layout kind to the Qt class the window uses for it; Page maps to false, so a Page
// entry in the layout table would fail the kind check.
bool HasKind(QWidget* widget, ControlKind kind) {
  switch (kind) {
  case ControlKind::TabControl: return qobject_cast<QTabWidget*>(widget);
  case ControlKind::GroupBox: return qobject_cast<QGroupBox*>(widget);
  case ControlKind::Label: return qobject_cast<QLabel*>(widget);
  case ControlKind::EditBox: return qobject_cast<QLineEdit*>(widget);
  case ControlKind::MultiLineEdit: return qobject_cast<QPlainTextEdit*>(widget);
  case ControlKind::Button: return qobject_cast<QPushButton*>(widget);
  case ControlKind::CheckBox: return qobject_cast<QCheckBox*>(widget);
  case ControlKind::ComboBox: return qobject_cast<QComboBox*>(widget);
  case ControlKind::ProgressBar: return qobject_cast<QProgressBar*>(widget);
  case ControlKind::ListView: return qobject_cast<QTableWidget*>(widget);
  case ControlKind::Browser: return qobject_cast<QWebEngineView*>(widget);
  case ControlKind::Canvas: return qobject_cast<app::DrawingSurface*>(widget);
  case ControlKind::Page: return false;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

class WindowLayout : public testing::Test {
protected:
  // Runs once per suite; the window's program directory lives in s_directory, so the directory
  // must outlive the window.
  static void SetUpTestSuite() {
    s_directory = std::make_unique<QTemporaryDir>();
    app::MainWindow::Options options;
    options.shell.programDirectory = s_directory->path();
    s_window = std::make_unique<app::MainWindow>(TestConfiguration(), app::Handlers{}, options);
    // The look the window starts with.
    app::ApplySkin(app::ProgramSkin);
  }
  static void TearDownTestSuite() {
    // The window goes first so nothing still refers to the directory when it is removed.
    s_window.reset();
    s_directory.reset();
  }

  app::MainWindow& Window() { return *s_window; }
  app::TabControl* Tabs() { return Window().ControlAs<app::TabControl>("选择夹1"); }

  static std::unique_ptr<QTemporaryDir> s_directory;
  static std::unique_ptr<app::MainWindow> s_window;
};

std::unique_ptr<QTemporaryDir> WindowLayout::s_directory;
std::unique_ptr<app::MainWindow> WindowLayout::s_window;

// Walks the layout table and checks each control against its entry.
TEST_F(WindowLayout, EveryControlHasItsNameKindPlaceAndParent) {
  app::TabControl* tabs = Tabs();
  ASSERT_NE(tabs, nullptr);
  for (const ControlLayout& layout : model::MainWindowLayout()) {
    SCOPED_TRACE(std::string(layout.name));
    QWidget* widget = Window().Control(layout.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName(), app::FromSource(layout.name));
    EXPECT_TRUE(HasKind(widget, layout.kind));
    // A font wider than the layout's widens a text's control into free room
    // (NoTextIsClipped checks it covers no neighbour).
    EXPECT_GE(widget->width(), layout.width);
    // Height must match exactly; only the width may grow.
    EXPECT_EQ(widget->height(), layout.height);
    // The tab control is placed directly in the window's coordinates.
    if (layout.kind == ControlKind::TabControl) {
      EXPECT_TRUE(Window().isAncestorOf(widget));
      EXPECT_EQ(widget->pos(), QPoint(layout.left, layout.top));
    } else if (layout.parent.empty()) {
      // Page controls are placed from the tab control's own corner.
      EXPECT_EQ(widget->mapTo(tabs, QPoint(0, 0)), QPoint(layout.left, layout.top));
      // A control without a named parent must still sit on the page the layout gives it.
      EXPECT_TRUE(tabs->Page(layout.page)->isAncestorOf(widget));
    } else {
      // A named parent is checked by object name, and the position is relative to that parent.
      ASSERT_NE(widget->parentWidget(), nullptr);
      EXPECT_EQ(widget->parentWidget()->objectName(), app::FromSource(layout.parent));
      EXPECT_EQ(widget->pos(), QPoint(layout.left, layout.top));
      EXPECT_TRUE(tabs->Page(layout.page)->isAncestorOf(widget));
    }
  }
}

TEST_F(WindowLayout, InitialTextsStatesAndFontsComeFromTheLayout) {
  model::Controls& ui = Window().Ui();
  const catalogue::Configuration config = TestConfiguration();
  for (const ControlLayout& layout : model::MainWindowLayout()) {
    SCOPED_TRACE(std::string(layout.name));
    QWidget* widget = Window().Control(layout.name);
    ASSERT_NE(widget, nullptr);
    // The model's visibility and Qt's own hidden flag must both match the layout.
    EXPECT_EQ(ui.backend.IsVisible(layout.name), !layout.hidden);
    EXPECT_EQ(widget->isHidden(), layout.hidden);

    // Layout texts are UTF-8 source; converting them to GBK matches what the backend returns.
    platform::Text expected = platform::Utf8ToGbk(layout.text);
    // These two controls show texts from the configuration instead of the layout.
    if (layout.name == "编辑框_url") expected = config.AlbumSiteRoot;
    if (layout.name == "标签7") expected = config.MakerPageUrl;
    // Kinds with no single text of their own are skipped.
    if (layout.kind != ControlKind::TabControl && layout.kind != ControlKind::ListView &&
        layout.kind != ControlKind::Browser && layout.kind != ControlKind::Canvas) {
      EXPECT_GBK_EQ(expected, ui.backend.GetText(layout.name));
    }

    // A tab control's captions are drawn by its tab bar, so the bar's font is the one checked.
    const QFont font = layout.kind == ControlKind::TabControl ? Tabs()->tabBar()->font() : widget->font();
    // A fontPixels of zero or less leaves the size free.
    if (layout.fontPixels > 0) {
      EXPECT_EQ(font.pixelSize(), layout.fontPixels);
    }
    EXPECT_EQ(font.bold(), layout.bold);
    EXPECT_EQ(font.underline(), layout.underline);
  }
  // The combo box starts with one non-editable item selected; the progress bar runs 0 to 100 at 0.
  EXPECT_EQ(ui.组合框1.Selection(), 0);
  EXPECT_EQ(Window().ControlAs<QComboBox>("组合框1")->count(), 1);
  EXPECT_FALSE(Window().ControlAs<QComboBox>("组合框1")->isEditable());
  EXPECT_EQ(ui.进度条1.Minimum(), 0);
  EXPECT_EQ(ui.进度条1.Maximum(), 100);
  EXPECT_EQ(ui.进度条1.Position(), 0);
  // All four check boxes start unticked.
  for (const model::CheckBox* box : {&ui.选择框_自己的, &ui.选择框_全选, &ui.选择框_反选, &ui.选择框_有封面})
    EXPECT_EQ(box->Ticked(), 0);
  EXPECT_TRUE(ui.按钮_下载选中.IsVisible());
  // The pause and continue buttons start hidden, leaving only the download button.
  EXPECT_FALSE(ui.按钮_暂停线程.IsVisible());
  EXPECT_FALSE(ui.按钮_继续下载.IsVisible());
}

TEST_F(WindowLayout, ColoursAndBordersOfTheLayoutShow) {
  struct Case {
    const char* name;
    QRgb colour;
  };
  // Text colours: painted text in the control's colour.
  for (const Case& c : {Case{"标签_banbenjieguo", 0xFF0000}, Case{"标签_动态", 0x0000FF}, Case{"标签7", 0x0088FF}}) {
    SCOPED_TRACE(c.name);
    auto* label = Window().ControlAs<QLabel>(c.name);
    ASSERT_NE(label, nullptr);
    const QString before = label->text();
    // Solid block characters guarantee the painted text has pixels of the full text colour
    // whatever the caption; the caption is put back right after the grab.
    label->setText(QStringLiteral("███████"));
    const QImage picture = label->grab().toImage();
    label->setText(before);
    bool found = false;
    for (int y = 0; y < picture.height() && !found; ++y)
      for (int x = 0; x < picture.width() && !found; ++x) found = (picture.pixel(x, y) & 0xFFFFFF) == c.colour;
    EXPECT_TRUE(found);
  }
  // Backgrounds: a spot with no child on it.
  const QImage group = Window().Control("分组框3")->grab().toImage();
  // The point sits on the group box's own background, away from any child.
  EXPECT_EQ(group.pixel(400, 418 + 2) & 0xFFFFFF, 0xECECECu);
  const QImage counter = Window().Control("标签_第多少张照片")->grab().toImage();
  EXPECT_EQ(counter.pixel(counter.width() / 2, counter.height() / 2) & 0xFFFFFF, 0xFFFFFFu);
  // Single-line borders: the edge differs from the inside.
  for (const ControlLayout& layout : model::MainWindowLayout()) {
    // Only layout entries marked with a border are checked.
    if (!layout.border) continue;
    SCOPED_TRACE(std::string(layout.name));
    auto* label = Window().ControlAs<QLabel>(layout.name);
    ASSERT_NE(label, nullptr);
    const QString before = label->text();
    // With the text cleared, the middle pixel shows only background, so a border makes the left
    // edge differ from it.
    label->clear();
    const QImage picture = label->grab().toImage();
    label->setText(before);
    EXPECT_NE(picture.pixel(0, picture.height() / 2), picture.pixel(picture.width() / 2, picture.height() / 2));
  }
}

TEST_F(WindowLayout, TabsShowTheirOwnPagesOnly) {
  app::TabControl* tabs = Tabs();
  ASSERT_EQ(tabs->count(), 3);
  const auto captions = model::TabCaptions();
  // Each caption is compared through FromSource, as the window converts it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->tabText(i), app::FromSource(captions[static_cast<std::size_t>(i)]));
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_TRUE(tabs->tabBar()->font().bold());
  EXPECT_EQ(tabs->tabBar()->font().pixelSize(), 16);

  Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  // A real mouse click on the centre of tab 1 needs the window exposed first.
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(Window().Control("编辑框_号码")->isVisible());
  EXPECT_FALSE(Window().Control("按钮1")->isVisible());
  // Hidden by the page, not by itself.
  EXPECT_TRUE(Window().Ui().按钮1.IsVisible());
  // This button is hidden by itself as well, so it stays invisible on its own page.
  EXPECT_FALSE(Window().Control("按钮_暂停线程")->isVisible());

  // Switching through the model changes the visible page immediately, with no event processing.
  Window().Ui().选择夹1.SetCurrentPage(2);
  EXPECT_TRUE(Window().Control("按钮_checknew")->isVisible());
  EXPECT_FALSE(Window().Control("编辑框_号码")->isVisible());
  Window().Ui().选择夹1.SetCurrentPage(0);
  EXPECT_TRUE(Window().Control("按钮1")->isVisible());
  // Page 0 and hiding restore the shared window for later tests.
  Window().hide();
}

TEST_F(WindowLayout, WindowIsFixedCentredAndHasItsTitleAndIcon) {
  EXPECT_EQ(Window().windowTitle(), app::FromSource(model::WindowTitle));
  // Only minimise and close appear in the title bar, and the window is not kept on top.
  EXPECT_FALSE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(Window().windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(Window().windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(Window().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(Window().windowIcon().pixmap(32, 32).isNull());
  EXPECT_EQ(Window().windowIcon().pixmap(32, 32).size(), QSize(32, 32));

  Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  // Equal minimum and maximum sizes make the window fixed in size.
  EXPECT_EQ(Window().minimumSize(), Window().maximumSize());
  // The frame size is polled because the window manager adds its decorations asynchronously; the
  // frame, not the client area, equals the layout size.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return Window().frameGeometry().size() == QSize(model::WindowWidth, model::WindowHeight); }));
  const QRect screen = Window().screen()->availableGeometry();
  const QPoint offset = Window().frameGeometry().center() - screen.center();
  // Up to two pixels of offset allow for rounding when halving odd sizes.
  EXPECT_LE(offset.manhattanLength(), 2);
  Window().hide();
}

TEST_F(WindowLayout, AlbumListIsAReportViewWithTallCheckedRows) {
  auto* list = Window().ControlAs<app::AlbumListView>("超级列表框1");
  ASSERT_NE(list, nullptr);
  const auto columns = model::AlbumListColumns();
  ASSERT_EQ(list->columnCount(), static_cast<int>(columns.size()));
  for (int i = 0; i < list->columnCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->horizontalHeaderItem(i)->text(), app::FromSource(columns[static_cast<std::size_t>(i)].title));
    // Column widths come exactly from the column table.
    EXPECT_EQ(list->horizontalHeader()->sectionSize(i), columns[static_cast<std::size_t>(i)].width);
  }
  // Headers can be dragged to reorder but not clicked, and the list never sorts.
  EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
  EXPECT_TRUE(list->horizontalHeader()->sectionsMovable());
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(list->showGrid());
  // An empty list reports no current row as -1.
  EXPECT_EQ(Window().Ui().超级列表框1.RowCount(), 0);
  EXPECT_EQ(Window().Ui().超级列表框1.CurrentRow(), -1);
  EXPECT_EQ(list->TextColour(), QColor(0, 136, 255));
  EXPECT_EQ(list->TextBackground(), QColor(225, 227, 230));

  // No covers: the rows are still as tall as a thumbnail.
  const model::ListView& rows = Window().Ui().超级列表框1;
  // Only one cell of one row is set, so neither row holds a cover; both must still be
  // ListRowHeight tall.
  rows.InsertRow();
  rows.InsertRow();
  rows.SetCell(0, 2, "相册一"_gbk);
  EXPECT_EQ(list->rowHeight(0), model::ListRowHeight);
  // The gap between row tops confirms the height in painted rows, not only the stored value.
  EXPECT_EQ(list->rowViewportPosition(1) - list->rowViewportPosition(0), model::ListRowHeight);
  EXPECT_EQ(rows.CurrentRow(), -1);
  // Each row has its own 60 by 100 state picture, and the two differ.
  EXPECT_EQ(list->StatePicture(0).size(), QSize(60, 100));
  EXPECT_EQ(list->StatePicture(1).size(), QSize(60, 100));
  EXPECT_NE(list->StatePicture(0).toImage(), list->StatePicture(1).toImage());
  // Removes the rows so later tests start with an empty list.
  rows.DeleteAllRows();
}

TEST_F(WindowLayout, LinkLabelAndAnimatedSupportButton) {
  auto* link = Window().ControlAs<QLabel>("标签7");
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  auto* support = Window().ControlAs<QPushButton>("按钮2");
  EXPECT_TRUE(support->text().isEmpty());
  // The button shows only a 57 by 16 picture, no text.
  EXPECT_EQ(support->iconSize(), QSize(57, 16));
  // cacheKey changes whenever a different icon is set, so seeing it change proves the button
  // animates.
  const qint64 first = support->icon().cacheKey();
  EXPECT_TRUE(testing_support::WaitUntil([&] { return support->icon().cacheKey() != first; }));
}

// The room a text needs in its control, in the control's own font.
int TextWidth(const QWidget* widget, const QString& text) {
  // Uses the advance width of the text in the widget's current font, which is what a single line
  // needs.
  return QFontMetrics(widget->font()).horizontalAdvance(text);
}

// Every caption, label, button, link and column header fits its control,
// and so does every text the program writes into a label later.
TEST_F(WindowLayout, NoTextIsClipped) {
  const catalogue::Configuration config = TestConfiguration();
  // Pairs of control name and text to check, gathered from the layout and then from texts written
  // later.
  std::vector<std::pair<std::string, QString>> texts;  // control, text
  for (const ControlLayout& layout : model::MainWindowLayout()) {
    if (layout.kind == ControlKind::Label || layout.kind == ControlKind::Button ||
        layout.kind == ControlKind::CheckBox || layout.kind == ControlKind::GroupBox) {
      texts.emplace_back(std::string(layout.name), app::FromSource(layout.text));
    }
  }
  // 标签7 is checked with both the configured maker URL and a further sample URL.
  texts.emplace_back("标签7", app::ToQt(config.MakerPageUrl));
  texts.emplace_back("标签7", QStringLiteral("http://maker.orlio.example/"));
  // Texts written while the program runs, the longest of each label.
  const std::pair<const char*, const char*> later[] = {
      {"标签_动态", "温馨提示：正在获取相册列表..."},
      {"标签_动态", "相册获取失败，原因见操作记录"},
      {"标签_动态", "下载已暂停，点“继续下载”接着下载"},
      {"标签_动态", "相册获取完毕，共计：10000个,"},
      {"标签_动态", "相册下载中，耐心等待..."},
      {"标签_动态", "下载未开始，原因见操作记录"},
      {"标签_动态", "所选相册均未下载，原因见操作记录"},
      {"标签_动态", "下载完毕，共1000个相册：保存10000张，失败10000张，跳过10000张，原因见操作记录"},
      {"标签_banbenjieguo", "是最新版，有问题联系客服"},
      {"标签_banbenjieguo", "有新版，联系客服获取最新版"},
      {"标签_banbenjieguo", "无法连接作者网站"},
      {"标签_banbenjieguo", "未读到最新版本号"},
      {"标签_zxbanben", "版本：v20151130"},
      {"标签_选择了相册数量", "总共需下载[1000]个相册"},
      {"标签_正在下载相册", "下载到第[1000]个相册"},
      {"标签_第多少张照片", "10000/10000"},
      {"标签_第多少张照片", "下载完成"},
      {"标签_进度条比例", "100%"},
  };
  // The later texts are UTF-8 literals and are converted like any other source text.
  for (const auto& [control, text] : later) texts.emplace_back(control, QString::fromUtf8(text));

  for (const auto& [name, text] : texts) {
    // Empty texts need no room and are skipped.
    if (text.isEmpty()) continue;
    SCOPED_TRACE(name + ": " + text.toStdString());
    QWidget* widget = Window().Control(name);
    ASSERT_NE(widget, nullptr);
    // Written as the program writes it, so that the control fits itself to it.
    const platform::Text before = Window().Backend().GetText(name);
    // Writing through the backend lets the control widen itself to the text, as it would while the
    // program runs.
    Window().Backend().SetText(name, app::ToGbk(text));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      const QMargins margins = label->contentsMargins();
      // Room is the label width less its contents margins and its margin on both sides.
      const int room = label->width() - margins.left() - margins.right() - 2 * label->margin();
      if (label->wordWrap()) {
        // A word-wrapping label is measured by its wrapped height: a bounding rectangle room wide
        // and effectively unbounded in height, whose height must fit inside the label.
        const int lines = QFontMetrics(label->font()).boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text).height();
        EXPECT_LE(lines, label->height() - margins.top() - margins.bottom());
      } else {
        EXPECT_LE(TextWidth(label, text), room);
      }
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(box);
      // A check box's text starts after the indicator and the label spacing, both taken from the
      // style.
      const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
      EXPECT_LE(indicator + TextWidth(box, text), box->width());
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // Room for the frame on both sides.
      EXPECT_LE(TextWidth(button, text) + 8, button->width());
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      // A group box title is given 16 pixels of room beyond its text.
      EXPECT_LE(TextWidth(group, text) + 16, group->width());
    }
    // Room taken from a neighbour would only clip the neighbour instead.
    const QRect mine = widget->geometry();
    // layoutRight is where the control ended in the layout; only siblings starting at or beyond it
    // and sharing some rows count as right-hand neighbours. E.g. left 10, layout width 100 gives
    // 110, so a sibling at left 120 limits the widened control to end at 120.
    const int layoutRight = mine.left() + model::FindControlLayout(name)->width;
    for (QObject* child : widget->parentWidget()->children()) {
      auto* other = qobject_cast<QWidget*>(child);
      // Non-widgets, the control itself and top-level windows are not neighbours.
      if (!other || other == widget || other->isWindow()) continue;
      const QRect theirs = other->geometry();
      if (theirs.left() < layoutRight || theirs.top() > mine.bottom() || theirs.bottom() < mine.top()) continue;
      EXPECT_LE(mine.left() + mine.width(), theirs.left()) << "covers " << other->objectName().toStdString();
    }
    // Twelve pixels is the window's size; below nine, Chinese is hard to read.
    EXPECT_GE(QFontInfo(widget->font()).pixelSize(), 9);
    // Restores the text saved before this pass.
    Window().Backend().SetText(name, before);
  }

  auto* list = Window().ControlAs<QTableWidget>("超级列表框1");
  QHeaderView* header = list->horizontalHeader();
  // The header margin applies on both sides of each title.
  const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int column = 0; column < list->columnCount(); ++column) {
    // Hidden or zero-width columns show no title, so there is nothing to fit.
    if (header->isSectionHidden(column) || header->sectionSize(column) == 0) continue;
    const QString title = list->horizontalHeaderItem(column) ? list->horizontalHeaderItem(column)->text() : QString();
    SCOPED_TRACE(title.toStdString());
    EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(title) + 2 * headerMargin, header->sectionSize(column));
  }
  QTabBar* bar = Tabs()->tabBar();
  // Each tab caption must fit inside its own tab rectangle.
  for (int tab = 0; tab < bar->count(); ++tab) {
    SCOPED_TRACE(bar->tabText(tab).toStdString());
    EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(tab)), bar->tabRect(tab).width());
  }
}

// An album name too long for its cell can still be read whole.
TEST_F(WindowLayout, AlbumNamesShowWholeWhereTheListHasRoomAndInATooltip) {
  model::Window& model = Window().Model();
  auto* list = Window().ControlAs<QTableWidget>("超级列表框1");
  // Tab 1 is shown so the list's viewport has its real width.
  Tabs()->setCurrentIndex(1);
  Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  // As a listing leaves the list: the ID and password columns out of sight.
  model.ui.超级列表框1.SetColumnWidth(frontend::ColumnAlbumId, 0);
  model.ui.超级列表框1.SetColumnWidth(frontend::ColumnPhotoList, 0);
  QHeaderView* header = list->horizontalHeader();
  // The name column's width before any long name widens it.
  const int designed = header->sectionSize(frontend::ColumnName);
  // Room is the viewport width less every other visible column, i.e. the widest the name column
  // can be without sideways scrolling.
  const auto room = [&] {
    int others = 0;
    for (int column = 0; column < list->columnCount(); ++column)
      if (column != frontend::ColumnName && !header->isSectionHidden(column)) others += header->sectionSize(column);
    return list->viewport()->width() - others;
  };
  // Eliding goes by fractions of a pixel.
  const auto needs = [&](const platform::Text& name) {
    // Rounds the fractional advance up, e.g. 201.3 pixels becomes 202, so a name only fits when it
    // really does.
    return static_cast<int>(std::ceil(QFontMetricsF(list->font()).horizontalAdvance(app::ToQt(name))));
  };

  // The room the cell gives its text as the list paints it (4 pixels in
  // from the cell's left, 3 from its last pixel).
  const auto textRoom = [&](int row) { return list->visualRect(list->model()->index(row, frontend::ColumnName)).width() - 8; };
  const platform::Text fits = "2010年夏天的毕业照"_gbk;
  // AddAlbumRow returns the index of the new row.
  const int first = frontend::AddAlbumRow(model, "8", fits, "3", {}, std::nullopt);
  // This name is wider than the designed column but narrower than the room, so the column must
  // widen until the whole name shows.
  ASSERT_GT(needs(fits), designed);
  ASSERT_LT(needs(fits), room());
  EXPECT_GE(textRoom(first), needs(fits));

  const platform::Text tooLong = "毕业照（2010年夏天，全班同学在图书馆前面的草坪上，还有老师们和校长）"_gbk;
  const int row = frontend::AddAlbumRow(model, "9", tooLong, "12", {}, std::nullopt);
  // This name is wider than all the room, so the column can only take the room.
  ASSERT_GT(needs(tooLong), room());
  // All the room there is, and no further: the list does not scroll sideways.
  EXPECT_EQ(header->sectionSize(frontend::ColumnName), room());
  QTableWidgetItem* item = list->item(row, frontend::ColumnName);
  ASSERT_NE(item, nullptr);
  // The tooltip carries the whole name even where the cell cannot.
  EXPECT_EQ(item->toolTip(), app::ToQt(tooLong));

  model.ui.超级列表框1.DeleteAllRows();
  // Deleting every row returns the column to its designed width.
  EXPECT_EQ(header->sectionSize(frontend::ColumnName), designed);
}

// Qt's own dialogs and buttons speak Chinese whatever the locale, and a
// message box leaves its caption room.
TEST(QtTexts, StandardDialogsSpeakChineseAndMessagesAreWideEnough) {
  QMessageBox buttons;
  buttons.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  // Standard buttons show Chinese whatever the locale; the actual text is printed on failure.
  EXPECT_TRUE(buttons.button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")))
      << buttons.button(QMessageBox::Ok)->text().toStdString();
  EXPECT_TRUE(buttons.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")))
      << buttons.button(QMessageBox::Cancel)->text().toStdString();

  // The dialog is owned by the unique_ptr; the caption is Chinese but the checks below concern
  // Qt's own texts.
  std::unique_ptr<QFileDialog> dialog(app::NewFileDialog(nullptr, QStringLiteral("选择相册的存放位置"), QString()));
  QFileDialog& picker = *dialog;
  picker.setFileMode(QFileDialog::Directory);
  // lookInLabel is the object name of a label in Qt's own file dialog widget; finding it confirms
  // that dialog is in use.
  const auto* lookIn = picker.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_NE(lookIn, nullptr);
  EXPECT_FALSE(lookIn->text().contains(QStringLiteral("Look in"))) << lookIn->text().toStdString();
  for (const QPushButton* button : picker.findChildren<QPushButton*>()) {
    EXPECT_NE(button->text(), QStringLiteral("&Choose"));
    EXPECT_NE(button->text(), QStringLiteral("Cancel"));
  }

  // Type names and dates in the picker's list, whatever the system's locale.
  QTemporaryDir start;
  ASSERT_TRUE(QDir(start.path()).mkdir(QStringLiteral("相册")));
  picker.setDirectory(start.path());
  picker.show();
  // The dialog lists files through a QFileSystemModel child.
  auto* files = picker.findChild<QFileSystemModel*>();
  ASSERT_NE(files, nullptr);
  // What the list shows, through the dialog's own model.
  const QAbstractItemModel* shown = picker.proxyModel();
  ASSERT_NE(shown, nullptr);
  QModelIndex folder;
  // QFileSystemModel fills rows in the background, so the folder's index is mapped again on every
  // poll until the date column has text.
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    folder = picker.proxyModel()->mapFromSource(files->index(QDir(start.path()).filePath(QStringLiteral("相册"))));
    return folder.isValid() && !shown->data(folder.siblingAtColumn(3)).toString().isEmpty();
  }));
  // Columns 2 and 3 of QFileSystemModel hold the type and the modification date.
  const QString type = shown->data(folder.siblingAtColumn(2)).toString();
  const QString date = shown->data(folder.siblingAtColumn(3)).toString();
  EXPECT_EQ(shown->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
  EXPECT_EQ(type, QStringLiteral("文件夹"));
  const QDateTime modified = QFileInfo(QDir(start.path()).filePath(QStringLiteral("相册"))).lastModified();
  // The date must be formatted in the Chinese short format, not the system locale's.
  EXPECT_EQ(date, QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
  picker.hide();

  std::unique_ptr<QMessageBox> box(app::NewMessageBox(QStringLiteral("获取失败")));
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  // The window must be at least 150 pixels wider than its caption and no narrower than
  // MessageBoxWidth gives.
  EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()) + 150);
  EXPECT_GE(box->width(), app::MessageBoxWidth(box->windowTitle(), box->font()));
}

// Chinese captions must not come out as empty boxes.
TEST(WindowFont, HasGlyphsForEveryCaption) {
  // Glyphs are checked in the application font, the one controls inherit.
  const QFontMetrics metrics(QApplication::font());
  // Gathers the title, every layout text, tab caption and column title.
  std::vector<std::string_view> texts{model::WindowTitle};
  for (const ControlLayout& layout : model::MainWindowLayout()) texts.push_back(layout.text);
  for (std::string_view caption : model::TabCaptions()) texts.push_back(caption);
  for (const model::ListColumn& column : model::AlbumListColumns()) texts.push_back(column.title);
  for (std::string_view text : texts) {
    // Works in UCS-4 so characters outside the basic plane are checked whole.
    for (const uint character : app::FromSource(text).toUcs4()) {
      // Spaces and control characters need no glyph.
      if (character <= 0x20) continue;
      EXPECT_TRUE(metrics.inFontUcs4(character)) << "U+" << std::hex << character << " in " << text;
    }
  }
}

// A screen reader has a name for every control; a status cell's name says
// what its number is, and so does its tooltip.
TEST_F(WindowLayout, EveryControlHasAnAccessibleName) {
  for (const ControlLayout& layout : model::MainWindowLayout()) {
    SCOPED_TRACE(std::string(layout.name));
    // Every control in the layout must yield an accessible interface with a non-blank name.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Window().Control(layout.name));
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty());
  }
  // Writing a value shows how the status cell's name is built: the tooltip, then a full-width
  // colon and the value.
  Window().Backend().SetText("标签_第多少张照片", "36/12"_gbk);
  auto* cell = Window().ControlAs<QLabel>("标签_第多少张照片");
  const QString name = QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Name);
  EXPECT_TRUE(name.endsWith(QStringLiteral("：36/12"))) << name.toStdString();
  EXPECT_FALSE(cell->toolTip().isEmpty());
  EXPECT_TRUE(name.startsWith(cell->toolTip())) << name.toStdString();
  // Clears the cell again for later tests.
  Window().Backend().SetText("标签_第多少张照片", {});
}

// The user reads, selects and copies the log; typing leaves it as it was.
TEST_F(WindowLayout, TheLogIsReadOnlyButCanBeSelectedAndCopied) {
  // Tab 1 is shown so the log can take focus and key events.
  Tabs()->setCurrentIndex(1);
  Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  Window().Backend().SetText("编辑框_操作记录", "获取相册《西湖春游》---有36张照片\r\n"_gbk);
  auto* log = Window().ControlAs<QPlainTextEdit>("编辑框_操作记录");
  const QString before = log->toPlainText();
  log->setFocus();
  // Typing, Backspace and Delete must all leave the text unchanged.
  QTest::keyClicks(log, QStringLiteral("abc"));
  QTest::keyClick(log, Qt::Key_Backspace);
  QTest::keyClick(log, Qt::Key_Delete);
  EXPECT_EQ(log->toPlainText(), before);
  // Select-all then copy must put exactly the log's text on the clipboard.
  QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
  // The program itself still writes it.
  Window().Backend().AppendText("编辑框_操作记录", "-----获取完毕,共计1个\r\n"_gbk);
  EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("获取完毕")));
  // Empties the log again for later tests.
  Window().Backend().SetText("编辑框_操作记录", {});
}

// The window opens whole on the screen at any scale factor (this test runs
// again with QT_SCALE_FACTOR=1.5, where a 1280 x 1024 screen is narrower than
// the window): it shrinks to the screen, and what it cannot show scrolls.
TEST(WindowOnScreen, FitsTheScreenItOpensOnAndScrollsToWhatItCannotShow) {
  QTemporaryDir directory;
  app::MainWindow::Options options;
  options.shell.programDirectory = directory.path();
  app::MainWindow window(TestConfiguration(), app::Handlers{}, options);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect available = window.screen()->availableGeometry();
  SCOPED_TRACE("screen " + std::to_string(available.width()) + "x" + std::to_string(available.height()));
  // The whole frame, decorations included, must lie inside the available area.
  EXPECT_TRUE(available.contains(window.frameGeometry()));

  // The window's content sits in a scroll area with this object name.
  auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("WindowScrollArea"));
  ASSERT_NE(scroll, nullptr);
  // The margins are the frame decorations: frame size less client size.
  const QSize margins = window.frameGeometry().size() - window.size();
  // The client size the layout asks for is the design size less those margins, e.g. margins of 16
  // by 39 leave a page 16 narrower and 39 shorter than the design.
  const QSize client(model::WindowWidth - margins.width(), model::WindowHeight - margins.height());
  // The scrolled page keeps that size even when the window shrinks.
  EXPECT_EQ(scroll->widget()->size(), client);
  // The window keeps its layout size only when the screen can hold all of it.
  if (available.width() >= model::WindowWidth && available.height() >= model::WindowHeight) {
    // Room enough: the window as laid out, nothing of the scroll area showing.
    EXPECT_EQ(window.size(), client);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  } else {
    // Every part of the page can be scrolled into view.
    const QSize shown = scroll->viewport()->size();
    // Each scroll range equals the part of the page beyond the viewport, and is 0 where it all
    // fits.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), std::max(0, client.width() - shown.width()));
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), std::max(0, client.height() - shown.height()));
  }
}

} // namespace

ORLIO_GUI_TEST_MAIN()
