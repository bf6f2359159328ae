#include "download/download_jobs.h"

#include "catalogue/album_rows.h"
#include "download/album_download.h"
#include "download/folders.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <ctime>
#include <memory>
#include <string>

namespace download {
namespace {

// Appends the run's failed photos to the account folder's failure list
// (UTF-8, one tab-separated line a photo under a header with the date).
bool AppendFailureList(const Path& accountFolder, const std::vector<FailedPhoto>& failures) {
  if (EnsureDirectory(accountFolder) != 1) return false;
  const std::time_t now = std::time(nullptr);
  char date[32] = {};
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::string text = std::string("== ") + date + " ==\n";
  text += platform::GbkToUtf8("相册\t序号\t地址\t状态码\t原因\n"_gbk);
  for (const FailedPhoto& photo : failures) {
    // The reason is written as the log line ends, without its leading comma.
    Text reason = photo.reason;
    if (reason.starts_with("，"_gbk)) reason.erase(0, Text("，"_gbk).size());
    text += platform::GbkToUtf8(photo.album) + "\t" + std::to_string(photo.index) + "\t" +
            platform::GbkToUtf8(photo.address) + "\t" + std::to_string(photo.status) + "\t" +
            platform::GbkToUtf8(reason) + "\n";
  }
  return platform::AppendToFile(accountFolder / platform::NativePath(FailureListName()), platform::ToBytes(text));
}

void ShowButtons(const model::Controls& ui, bool download, bool pause, bool resume) {
  // Hide before show, so that two of the overlapping buttons never show together.
  if (!download) ui.按钮_下载选中.Hide();
  if (!pause) ui.按钮_暂停线程.Hide();
  if (!resume) ui.按钮_继续下载.Hide();
  if (download) ui.按钮_下载选中.Show();
  if (pause) ui.按钮_暂停线程.Show();
  if (resume) ui.按钮_继续下载.Show();
}

} // namespace

Text FailureListName() { return "下载失败列表.txt"_gbk; }

Text PausedStatus() { return "下载已暂停，点“继续下载”接着下载"_gbk; }

void StartDownload(model::Window& window, const Configuration& config) {
  if (!window.state.TryBeginDownload()) {
    if (window.state.AlbumFetchRunning()) window.ui.ShowMessage("正在获取相册列表，获取完毕后再下载"_gbk);
    return;
  }
  // A listing would clear and refill the rows this run reads.
  window.ui.按钮_获取相册封面.SetEnabled(false);
  ShowButtons(window.ui, false, true, false);
  auto gate = std::make_shared<platform::PauseGate>();
  window.state.SetWorkerHandle(gate);
  window.workers.Reap();
  window.workers.Start([&window, &config] { DownloadSelected(window, config); }, gate);
}

void PauseDownload(model::Window& window) {
  ShowButtons(window.ui, false, false, true);
  if (auto gate = window.state.WorkerHandle()) gate->Pause();
  // A paused run must not read as one still going.
  if (window.ui.标签_动态.GetText() != PausedStatus()) window.state.SetStatusBeforePause(window.ui.标签_动态.GetText());
  window.ui.标签_动态.SetText(PausedStatus());
}

void ContinueDownload(model::Window& window) {
  ShowButtons(window.ui, false, true, false);
  window.ui.标签_动态.SetText(window.state.StatusBeforePause());
  if (auto gate = window.state.WorkerHandle()) gate->Continue();
}

void DownloadSelected(model::Window& window, const Configuration& config) {
  const model::Controls& ui = window.ui;
  const model::ListView& list = ui.超级列表框1;
  Text selection;
  std::vector<DownloadJob> jobs;
  const int rows = list.RowCount();
  for (int row = 0; row < rows; ++row) {
    if (list.Checked(row) != 1) continue;
    selection += list.Cell(row, catalogue::ColumnNumber) + "、"_gbk;
    const Text count = list.Cell(row, catalogue::ColumnCount);
    const Text address = list.Cell(row, catalogue::ColumnPhotoList);
    const Text name = web::TrimSpaces(list.Cell(row, catalogue::ColumnName));
    // The parts stay apart: a name may hold any text, separators included.
    if (!address.empty() && !count.empty()) {
      jobs.push_back({count, address, name, list.Cell(row, catalogue::ColumnAlbumId)});
    }
    ui.PumpMessages();
  }

  ui.编辑框_操作记录.AppendText(selection.empty() ? "当前未选择任何相册\r\n\r\n"_gbk
                                                  : "当前被选择相册编号:"_gbk + selection + "\r\n\r\n");
  ui.标签_选择了相册数量.SetText("总共需下载["_gbk + std::to_string(jobs.size()) + "]个相册"_gbk);

  RunFolders folders;
  RunTally tally;
  // Read once: the whole run skips, or none of it.
  const bool skipSaved = ui.选择框_跳过已下载.Ticked() == 1;
  for (std::size_t k = 0; k < jobs.size() && !platform::StopRequested(); ++k) {
    ui.标签_正在下载相册.SetText("下载到第["_gbk + std::to_string(k + 1) + "]个相册"_gbk);
    DownloadAlbum(window, config, jobs[k], folders, tally, skipSaved);
  }
  const Text figures = "共"_gbk + std::to_string(tally.albums) + "个相册：保存"_gbk + std::to_string(tally.saved) +
                       "张，失败"_gbk + std::to_string(tally.failed) + "张，跳过"_gbk +
                       std::to_string(tally.skipped) + "张"_gbk;
  if (!tally.failures.empty()) {
    const Path accountFolder =
        AccountFolderPath(SaveRoot(ui.编辑框_保存位置.TypedText(), window.state.DefaultSaveFolder()),
                          SafeFolderComponent(window.state.AccountName()));
    if (!AppendFailureList(accountFolder, tally.failures)) {
      ui.编辑框_操作记录.AppendText("无法写入下载失败列表："_gbk + PathText(accountFolder) + "\r\n"_gbk);
    }
  }

  ShowButtons(ui, true, false, false);
  // A pause pressed after the run's last pause point must not outlive it.
  if (ui.标签_动态.GetText() == PausedStatus()) ui.标签_动态.SetText(window.state.StatusBeforePause());
  ui.按钮_获取相册封面.SetEnabled(true);
  window.state.EndDownload();
  ui.编辑框_操作记录.AppendText("-------全部下载完毕--------\r\n\r\n"_gbk + figures + "\r\n\r\n"_gbk);
  ui.标签_第多少张照片.SetText("下载完成"_gbk);
  // 2 failed and 40 saved must not read the same as 42 saved.
  ui.ShowMessage("全部下载完毕\r\n"_gbk + figures);
}

} // namespace download
