#include "catalogue/album_list.h"

#include "catalogue/addresses.h"
#include "catalogue/album_rows.h"
#include "catalogue/records.h"
#include "platform/codepage.h"
#include "platform/workers.h"
#include "web/inet_request.h"
#include "web/paced_wait.h"
#include "web/retry.h"

#include <string>
#include <vector>

namespace catalogue {
namespace {

// The home page is asked for with this header text, "User-Agent:" twice as
// the service has always been sent it.
constexpr std::string_view HomePageHeaders =
    "User-Agent: User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/31.0.1650.64 Safari/537.36\r\n";

struct Fetched {
  ByteBuffer body;
  Text replyHeaders;
  int status = 0;  // 0 when no reply came
  platform::transfer::Failure failure = platform::transfer::Failure::None;
  int attempts = 0;
};

// A GET through the Internet session as the signed-in user, asked again
// after a passing failure.
Fetched FetchWithRetries(const Text& address, const Text& requestHeaders = {}) {
  Fetched fetched;
  web::Attempt last;
  fetched.attempts = web::WithRetries(
      [&] {
        Text headers = requestHeaders;
        fetched.replyHeaders.clear();
        fetched.body = web::InetRequest(address, web::MethodGet, {}, nullptr, nullptr, &headers,
                                        &fetched.replyHeaders, false, nullptr, {}, &fetched.failure);
        web::Attempt attempt;
        // The status line's code: "HTTP/1.1 200 OK".
        attempt.status = web::TextToInt(web::GetMiddleText(fetched.replyHeaders, " ", " "));
        attempt.failure = fetched.failure;
        attempt.retryAfterSeconds = platform::transfer::RetryAfterSeconds(fetched.replyHeaders);
        return attempt;
      },
      &last);
  fetched.status = last.status;
  return fetched;
}

// "（状态码 503，等待超时，共尝试4次）" for a log line.
Text WhyItFailed(const Fetched& fetched, const Text& address) {
  // Without a whole reply there is no status to name, only the reason.
  std::vector<Text> parts;
  if (fetched.status != 0) parts.push_back("状态码 "_gbk + std::to_string(fetched.status));
  const Text reason = web::FailureReason(fetched.failure, address, platform::transfer::DefaultBounds().memoryCap);
  if (!reason.empty()) parts.push_back(reason.substr("，"_gbk.size()));
  if (fetched.attempts > 1) parts.push_back("共尝试"_gbk + std::to_string(fetched.attempts) + "次"_gbk);
  Text why = "（"_gbk;
  for (std::size_t i = 0; i < parts.size(); ++i) why += (i > 0 ? "，"_gbk : Text()) + parts[i];
  return why + "）"_gbk;
}

// failed: why no album could be listed, already in the log; empty when the
// listing went through (an account may have no albums).
void FinishRun(model::Window& window, bool listed, bool failed = false) {
  if (listed) {
    window.ui.画板1.Hide();
    const std::string rows = std::to_string(window.ui.超级列表框1.RowCount());
    // "0 albums" after a failure would read as an account without albums.
    window.ui.标签_动态.SetText(failed ? "相册获取失败，原因见操作记录"_gbk : "相册获取完毕，共计："_gbk + rows + "个,"_gbk);
    window.ui.编辑框_操作记录.AppendText("-----获取完毕,共计"_gbk + rows + "个\r\n\r\n"_gbk);
  }
  window.ui.按钮_获取相册封面.SetEnabled(true);
  window.ui.按钮_下载选中.SetEnabled(true);
  window.state.EndAlbumFetch();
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
  if (!window.state.TryBeginAlbumFetch()) return;

  window.state.SetBrowserCookie(ui.超文本浏览框1.DocumentCookie());
  ui.标签_动态.SetText("温馨提示：正在获取相册列表..."_gbk);
  ui.编辑框_操作记录.AppendText("正努力获取相册列表，耐心等待哈！\r\n\r\n"_gbk);

  // Hidden before the worker starts rather than after, so that the surface
  // the worker shows stays visible while the covers arrive.
  ui.PumpMessages();
  ui.画板1.Hide();
  if (ui.组合框1.Selection() == 0) {
    ui.按钮_获取相册封面.SetEnabled(false);
    ui.按钮_下载选中.SetEnabled(false);
    window.workers.Start([&window, &config] { FetchAlbumList(window, config); });
  } else {
    window.state.EndAlbumFetch();
  }
}

void FetchAlbumList(model::Window& window, const Configuration& config) {
  const model::Controls& ui = window.ui;
  ui.画板1.Show();
  ui.标签_动态.SetText("群相册获取中，耐心等待..."_gbk);
  ui.超级列表框1.DeleteAllRows();
  model::ImageList thumbnails = NewThumbnailList();

  const Text entry = web::TrimSpaces(ui.编辑框_号码.GetText());
  window.state.SetEntry(entry);
  ui.超级列表框1.SetColumnWidth(ColumnAlbumId, 0);
  ui.超级列表框1.SetColumnWidth(ColumnPhotoList, 0);

  const std::optional<Text> account = DeriveAccountName(config, entry);
  if (!account) {
    ui.ShowMessage("你输入的格式不正确："_gbk + entry);
    FinishRun(window, false);
    return;
  }
  window.state.SetAccountName(*account);

  const Text homeAddress = AccountHomePageAddress(config, *account);
  const Fetched home = FetchWithRetries(homeAddress, Text(HomePageHeaders));
  web::PacedWait(1000);
  const Text page = web::BodyText(home.body);

  // Without a sign-in the service answers with a page that asks for one
  // instead of the album list's address; the run would then list nothing
  // without saying why.
  const Text scriptAddress = AlbumListScriptAddress(page);
  bool failed = scriptAddress.empty();
  if (scriptAddress.empty()) {
    const int status = home.status;
    if (page.empty() && status == 0) {
      const Text why = home.failure == platform::transfer::Failure::None ? Text() : WhyItFailed(home, homeAddress);
      ui.编辑框_操作记录.AppendText("账号主页获取失败，请检查网络和输入的地址"_gbk + why + "\r\n"_gbk);
    } else if (status != 200) {
      ui.编辑框_操作记录.AppendText("账号主页获取失败"_gbk + WhyItFailed(home, homeAddress) + "\r\n"_gbk);
    } else {
      ui.编辑框_操作记录.AppendText("账号主页中没有相册列表地址：未登录或登录已过期，请先在登录页登录后再获取相册\r\n"_gbk);
    }
  }
  const Fetched scriptReply = scriptAddress.empty() ? Fetched() : FetchWithRetries(scriptAddress);
  if (!scriptAddress.empty() && (scriptReply.status != 200 || scriptReply.failure != platform::transfer::Failure::None)) {
    ui.编辑框_操作记录.AppendText("相册列表脚本获取失败"_gbk + WhyItFailed(scriptReply, scriptAddress) + "\r\n"_gbk);
    failed = true;
  }
  const std::string_view script(reinterpret_cast<const char*>(scriptReply.body.data()), scriptReply.body.size());
  const std::vector<AlbumRecord> found = FindAlbumRecords(script);
  if (found.empty() && scriptReply.status == 200) {
    const Text why = "（状态码 200）"_gbk;
    if (web::LooksLikeWebPage(script)) {
      ui.编辑框_操作记录.AppendText("相册列表地址回复的是网页，不是相册列表脚本"_gbk + why + "\r\n"_gbk);
      failed = true;
    } else if (web::FindText(script, "id:", 1, true) != -1) {
      ui.编辑框_操作记录.AppendText("相册列表脚本中有相册记录，但一条也读不出"_gbk + why + "\r\n"_gbk);
      failed = true;
    }
  }
  const int records = static_cast<int>(found.size());
  ui.进度条1.SetPosition(0);

  for (int i = 1; i <= records && !platform::StopRequested(); ++i) {
    AlbumRecord record = found[i - 1];
    const Text coverAddress = CoverAddress(config, record.coverPath);
    ui.编辑框_操作记录.AppendText("获取相册《"_gbk + record.name + "》---有"_gbk + record.countText +
                                  "张照片\r\n"_gbk);
    if (record.photoListAddress.empty() && ui.选择框_自己的.Ticked() == 1) {
      record.photoListAddress = ResolveOwnAlbum(window, config, record.albumId);
    }

    ui.进度条1.SetMaximum(records);
    ui.进度条1.SetPosition(ui.进度条1.Position() + 1);
    ui.标签_进度条比例.SetText(web::PercentText(ui.进度条1.Position(), ui.进度条1.Maximum()));
    web::PacedWait(100);

    std::optional<int> picture;
    if (ui.选择框_有封面.Ticked() == 1) {
      ui.超级列表框1.SetColumnWidth(ColumnCover, ThumbnailSize);
      picture = AddCoverThumbnail(window, config, thumbnails, coverAddress);
    } else {
      ui.超级列表框1.SetColumnWidth(ColumnCover, 0);
    }
    AddAlbumRow(window, record.albumId, record.name, record.countText, record.photoListAddress, picture);
    ui.PumpMessages();
  }
  FinishRun(window, true, failed);
}

Text ResolveAlbumDataUrl(const Configuration& config, const Text& albumId) {
  const Text reply = web::FetchText(AlbumDataCallAddress(config, albumId));
  return web::GetMiddleText(reply, AlbumDataResultLeft, AlbumDataResultRight);
}

Text ResolveOwnAlbum(model::Window& window, const Configuration& config, const Text& albumId) {
  window.ui.超文本浏览框1.SetAddress(AlbumPageAddress(config, window.state.AccountName(), albumId));
  web::PacedWait(100);
  const Text address = ResolveAlbumDataUrl(config, albumId);
  window.ui.编辑框_操作记录.AppendText(address + "\r\n");
  return address;
}

} // namespace catalogue
