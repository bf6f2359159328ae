/*
 * Runs an album listing on a worker thread and shows its results. StartAlbumFetch checks the
 * account box, claims the fetch slot with TryBeginAlbumFetch and starts FetchAlbumList on
 * window.workers. FetchAlbumList clears the list, runs engine::ListAlbums with a WindowListing,
 * and posts a final status that re-enables the buttons and calls EndAlbumFetch. WindowListing
 * turns each engine callback into a closure posted through ui.backend, so the controls are touched
 * on the GUI thread.
 */
#include "app/frontend/album_list.h"

#include "app/frontend/album_rows.h"
#include "engine/engine.h"
#include "platform/codepage.h"
#include "web/text.h"

#include <memory>
#include <string>

namespace frontend {
namespace {

// Renders a listing's events into the window, on its GUI thread.
class WindowListing final : public engine::ListingEvents {
public:
  // covers decides whether each listed album gets a cover thumbnail or the cover column is hidden.
  explicit WindowListing(model::Window& window, bool covers) : m_window(window), m_covers(covers) {}

  void LogLine(std::string_view utf8) override {
    // The line is converted to GBK on the worker, so the GUI closure only appends it.
    Post([text = platform::Utf8ToGbk(utf8)](const model::Controls& ui, Thumbnails&) {
      ui.编辑框_操作记录.AppendText(text);
    });
  }
  void Progress(int position, int total) override {
    Post([position, total](const model::Controls& ui, Thumbnails&) {
      ui.进度条1.SetMaximum(total);
      ui.进度条1.SetPosition(position);
      // The percentage is read back from the bar after both values are set, so it matches what the
      // bar shows.
      ui.标签_进度条比例.SetText(web::PercentText(ui.进度条1.Position(), ui.进度条1.Maximum()));
    });
  }
  void AlbumListed(const engine::Album& album, const platform::ByteBuffer& cover) override {
    // Copied to locals so that the closure does not capture this: the WindowListing lives on the
    // worker's stack and may be gone by the time the closure runs.
    const bool covers = m_covers;
    model::Window& window = m_window;
    Post([&window, album, cover, covers](const model::Controls& ui, Thumbnails& thumbnails) {
      std::optional<int> picture;
      if (covers) {
        // Shown with a cover being drawn, never before: until then the
        // surface holds an earlier listing's cover, which would float over
        // the emptied list.
        ui.画板1.Show();
        ui.超级列表框1.SetColumnWidth(ColumnCover, ThumbnailSize);
        picture = AddCoverThumbnail(window, *thumbnails, cover);
      } else {
        ui.超级列表框1.SetColumnWidth(ColumnCover, 0);
      }
      // picture is empty when covers are off and -1 when no thumbnail could be taken; AddAlbumRow
      // sets no image in either case.
      AddAlbumRow(window, album.id, album.servedName, album.servedCount, album.photoListAddress, picture);
    });
  }
  void OpenAlbumPage(const std::string& address) override {
    Post([address](const model::Controls& ui, Thumbnails&) { ui.超文本浏览框1.SetAddress(address); });
  }

  // The listing's thumbnails, kept on the GUI thread with the rows.
  using Thumbnails = std::shared_ptr<model::ImageList>;
  // Each posted closure holds its own copy of the shared_ptr, so every row of one listing adds to
  // the same image list, and that list outlives this object.
  template <class Work>
  void Post(Work work) {
    const model::Controls& ui = m_window.ui;
    ui.backend.Post([&ui, thumbnails = m_thumbnails, work = std::move(work)]() mutable { work(ui, thumbnails); });
  }

private:
  model::Window& m_window;
  bool m_covers;
  // One new list per listing, so a later listing's thumbnails never share indices with an earlier
  // one's.
  Thumbnails m_thumbnails = std::make_shared<model::ImageList>(NewThumbnailList());
};

Text ListingFailedStatus() { return "相册获取失败，原因见操作记录"_gbk; }

ListingRequest RequestFromWindow(const model::Controls& ui) {
  return {ui.编辑框_号码.GetText(), ui.选择框_有封面.Ticked() == 1, ui.选择框_自己的.Ticked() == 1};
}

} // namespace

void StartAlbumFetch(model::Window& window, const Configuration& config) {
  const model::Controls& ui = window.ui;
  if (ui.编辑框_号码.GetText().empty()) {
    ui.ShowMessage("您输入的内容为空"_gbk);
    ui.编辑框_号码.SetFocus();
    return;
  }
  // A character GBK cannot hold (an emoji, say) would become "?" and ask the
  // service for another account's page.
  if (platform::GbkToUtf8(ui.编辑框_号码.GetText()) != ui.编辑框_号码.TypedText()) {
    ui.ShowMessage("输入的地址中有无法使用的字符（显示为“?”），请改正后再获取："_gbk + ui.编辑框_号码.GetText());
    ui.编辑框_号码.SetFocus();
    return;
  }
  if (window.state.DownloadRunning()) {
    ui.ShowMessage("正在下载相册，下载完毕后再获取相册列表"_gbk);
    return;
  }
  // Returns silently when a listing or an access confirmation already holds the slot.
  if (!window.state.TryBeginAlbumFetch()) return;

  // The cookie is read here on the GUI thread, before the worker starts.
  window.state.SetBrowserCookie(ui.超文本浏览框1.DocumentCookie());
  ui.标签_动态.SetText("温馨提示：正在获取相册列表..."_gbk);
  ui.编辑框_操作记录.AppendText("正努力获取相册列表，耐心等待哈！\r\n\r\n"_gbk);

  // Hidden before the worker starts rather than after, so that the surface
  // the worker shows stays visible while the covers arrive.
  ui.PumpMessages();
  ui.画板1.Hide();
  // Only selection 0 starts a listing; any other selection releases the slot at once and leaves
  // the buttons as they are.
  if (ui.组合框1.Selection() == 0) {
    ui.按钮_获取相册封面.SetEnabled(false);
    ui.按钮_下载选中.SetEnabled(false);
    const ListingRequest request = RequestFromWindow(ui);
    // The request is copied into the worker. window and config are captured by reference and must
    // outlive it, which the shared configuration in AlbumHandlers provides.
    window.workers.Start([&window, &config, request] { FetchAlbumList(window, config, request); });
  } else {
    window.state.EndAlbumFetch();
  }
}

void FetchAlbumList(model::Window& window, const Configuration& config) {
  FetchAlbumList(window, config, RequestFromWindow(window.ui));
}

void FetchAlbumList(model::Window& window, const Configuration& config, const ListingRequest& request) {
  const model::Controls& ui = window.ui;
  // The trimmed entry is stored in the window state and also sent to the engine.
  const Text entry = web::TrimSpaces(request.entry);
  window.state.SetEntry(entry);
  // The clearing is queued before ListAlbums starts reporting rows.
  ui.backend.Post([&ui] {
    ui.标签_动态.SetText("群相册获取中，耐心等待..."_gbk);
    ui.超级列表框1.DeleteAllRows();
    // The album-id and photo-list columns hold data for later steps and are kept hidden.
    ui.超级列表框1.SetColumnWidth(ColumnAlbumId, 0);
    ui.超级列表框1.SetColumnWidth(ColumnPhotoList, 0);
    ClearProgressCells(ui);
  });

  WindowListing events(window, request.covers);
  engine::ListingOptions options;
  options.covers = request.covers;
  options.resolveOwn = request.resolveOwn;
  const engine::Listing listing =
      engine::ListAlbums(config, platform::GbkToUtf8(entry), window.state.Session(), options, events);
  // A bad address stores no account name; the closure reports it, restores the buttons and
  // releases the slot.
  if (listing.failure == engine::ListingFailure::BadAddress) {
    ui.backend.Post([&window, entry] {
      const Text why = "你输入的格式不正确："_gbk + entry;
      window.ui.画板1.Hide();
      window.ui.标签_动态.SetText(ListingFailedStatus());
      // Escaped, since the entry is the user's own text.
      window.ui.编辑框_操作记录.AppendText(web::EscapeLogLine(why + "\r\n\r\n"));
      window.ui.ShowNotice(why);
      window.ui.按钮_获取相册封面.SetEnabled(true);
      window.ui.按钮_下载选中.SetEnabled(true);
      window.state.EndAlbumFetch();
    });
    return;
  }
  // The account name is kept for RequestAlbumAccess, which builds album page addresses from it.
  window.state.SetAccountName(platform::Utf8ToGbk(listing.account));
  ui.backend.Post([&window, failed = listing.Failed()] {
    const model::Controls& ui = window.ui;
    ui.画板1.Hide();
    // Counted inside the closure, so the figure includes the rows already queued from this
    // listing.
    const std::string rows = std::to_string(ui.超级列表框1.RowCount());
    // "0 albums" after a failure would read as an account without albums.
    ui.标签_动态.SetText(failed ? ListingFailedStatus() : "相册获取完毕，共计："_gbk + rows + "个,"_gbk);
    ui.编辑框_操作记录.AppendText("-----获取完毕,共计"_gbk + rows + "个\r\n\r\n"_gbk);
    ui.按钮_获取相册封面.SetEnabled(true);
    ui.按钮_下载选中.SetEnabled(true);
    // EndAlbumFetch comes last in both paths, after the buttons are enabled again.
    window.state.EndAlbumFetch();
  });
}

} // namespace frontend
