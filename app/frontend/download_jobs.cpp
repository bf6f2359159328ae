#include "app/frontend/download_jobs.h"

#include "app/frontend/album_rows.h"
#include "download/folders.h"
#include "platform/codepage.h"
#include "web/text.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace frontend {
namespace {

void ShowButtons(const model::Controls& ui, bool download, bool pause, bool resume) {
  // Hide before show, so that two of the overlapping buttons never show together.
  if (!download) ui.按钮_下载选中.Hide();
  if (!pause) ui.按钮_暂停线程.Hide();
  if (!resume) ui.按钮_继续下载.Hide();
  if (download) ui.按钮_下载选中.Show();
  if (pause) ui.按钮_暂停线程.Show();
  if (resume) ui.按钮_继续下载.Show();
}

// Renders a run's events into the labels, the bar and the log, on the GUI
// thread: the run never waits for the window.
class WindowRun final : public engine::RunEvents {
public:
  explicit WindowRun(const model::Controls& ui) : m_ui(ui) {}

  void AlbumStarted(const engine::Album& album, int position, int /*total*/) override {
    Post([position, shown = album.photoCount](const model::Controls& ui) {
      ui.标签_正在下载相册.SetText("下载到第["_gbk + std::to_string(position) + "]个相册"_gbk);
      ui.标签_进度条比例.SetText({});
      ui.进度条1.SetPosition(0);
      ui.进度条1.SetMaximum(shown);
    });
  }
  void PhotoStarted(const engine::Album& album, int index, int /*photos*/) override {
    Post([index, count = album.servedCount](const model::Controls& ui) {
      ui.进度条1.SetPosition(index);
      const int position = ui.进度条1.Position();
      ui.标签_进度条比例.SetText(web::PercentText(position, ui.进度条1.Maximum()));
      ui.标签_第多少张照片.SetText(count + "/" + std::to_string(position));
    });
  }
  void AlbumFinished(const engine::Album& /*album*/, const engine::AlbumTally& /*tally*/) override {
    Post([](const model::Controls& ui) { ui.标签_第多少张照片.SetText({}); });
  }
  void LogLine(std::string_view utf8) override {
    Post([text = platform::Utf8ToGbk(utf8)](const model::Controls& ui) { ui.编辑框_操作记录.AppendText(text); });
  }

private:
  template <class Work>
  void Post(Work work) {
    const model::Controls& ui = m_ui;
    ui.backend.Post([&ui, work = std::move(work)] { work(ui); });
  }

  const model::Controls& m_ui;
};

Text Figures(const engine::RunResult& result) { return platform::Utf8ToGbk(engine::RunFigures(result)); }

// The albums of a run that already have photos saved in the account folder
// (their folders' indexes name them).
bool AnySaved(const RunRequest& request, const std::filesystem::path& accountFolder) {
  download::RunFolders folders;
  return std::any_of(request.albums.begin(), request.albums.end(), [&](const engine::Album& album) {
    return !folders.FoldersOf(accountFolder, album.id).empty();
  });
}

// Before a run: a save location that cannot take photos is said now, not
// photo by photo; a stray second click that would save every album's
// photos again asks first. False when the run is not to start.
bool ReadyToSave(model::Window& window, RunRequest& request) {
  const model::Controls& ui = window.ui;
  const std::filesystem::path folder =
      download::AccountFolderPath(request.options.saveRootForNextAlbum(),
                                  download::SafeFolderComponent(platform::Utf8ToGbk(request.options.account)));
  const std::string why = engine::CheckSaveLocation(folder);
  if (!why.empty()) {
    const Text text = "无法保存到："_gbk + download::PathText(folder) + "（"_gbk + platform::Utf8ToGbk(why) + "）"_gbk;
    ui.编辑框_操作记录.AppendText(text + "\r\n\r\n");
    ui.标签_动态.SetText("下载未开始，原因见操作记录"_gbk);
    ui.ShowMessage(text);
    return false;
  }
  if (request.options.skipSaved || !AnySaved(request, folder)) return true;
  const int answer = ui.Ask("所选相册中已有下载过的照片，再下载会把它们另存一份。\r\n要跳过已下载的照片吗？"_gbk,
                            {"跳过已下载"_gbk, "再保存一份"_gbk, "取消"_gbk});
  if (answer == 0) {
    request.options.skipSaved = true;
    ui.选择框_跳过已下载.SetTicked(1);
  }
  return answer == 0 || answer == 1;
}

// What the window shows once a run is under way; the cells of an earlier
// run go.
void ShowRunStarted(const model::Controls& ui, const RunRequest& request) {
  ClearProgressCells(ui);
  ui.标签_选择了相册数量.SetText("总共需下载["_gbk + std::to_string(request.albums.size()) + "]个相册"_gbk);
  ui.标签_动态.SetText("相册下载中，耐心等待..."_gbk);
}

// The status once a run has ended: what it did, and where to look when
// something failed or was left out.
Text RunEndStatus(const RunRequest& request, const engine::RunResult& result) {
  if (request.albums.empty()) {
    return request.leftOut == 0 ? "当前未选择任何相册"_gbk : "所选相册均未下载，原因见操作记录"_gbk;
  }
  const Text figures = "，"_gbk + Figures(result);
  const bool somethingCame = result.saved > 0 || result.skipped > 0;
  // An album that failed as a whole (its folder) may have counted no photo.
  const bool failures = result.failed > 0 || !result.failures.empty();
  const Text seeLog = failures || request.leftOut > 0 ? "，原因见操作记录"_gbk : Text();
  if (result.stopped) return "下载已停止"_gbk + figures;
  if (seeLog.empty()) return "全部下载完毕"_gbk + figures;
  if (failures && !somethingCame) return "下载失败"_gbk + figures + seeLog;
  return "下载完毕"_gbk + figures + seeLog;
}

} // namespace

Text PausedStatus() { return "下载已暂停，点“继续下载”接着下载"_gbk; }

RunRequest TakeRunRequest(model::Window& window) {
  const model::Controls& ui = window.ui;
  const model::ListView& list = ui.超级列表框1;
  RunRequest request;
  Text selection;
  Text leftOut;
  const int rows = list.RowCount();
  for (int row = 0; row < rows; ++row) {
    if (list.Checked(row) != 1) continue;
    selection += list.Cell(row, ColumnNumber) + "、"_gbk;
    const Text count = list.Cell(row, ColumnCount);
    const Text address = list.Cell(row, ColumnPhotoList);
    const Text name = web::TrimSpaces(list.Cell(row, ColumnName));
    // The parts stay apart: a name may hold any text, separators included.
    if (!address.empty() && !count.empty()) {
      request.albums.push_back(engine::AlbumFromService(list.Cell(row, ColumnAlbumId), name, count, address));
      continue;
    }
    // A ticked album that does not come must not go unmentioned: the user
    // would take the run's end for its photos being saved.
    ++request.leftOut;
    leftOut += web::EscapeLogLine("相册《"_gbk + name +
                                  (address.empty() ? "》需要访问权限，已跳过：请双击它获取权限\r\n\r\n"_gbk
                                                   : "》没有照片数量，已跳过\r\n\r\n"_gbk));
  }
  ui.编辑框_操作记录.AppendText(selection.empty() ? "当前未选择任何相册\r\n\r\n"_gbk
                                                  : "当前被选择相册编号:"_gbk + selection + "\r\n\r\n");
  if (!leftOut.empty()) ui.编辑框_操作记录.AppendText(leftOut);

  // Read once: the whole run skips, or none of it.
  request.options.skipSaved = ui.选择框_跳过已下载.Ticked() == 1;
  request.options.account = platform::GbkToUtf8(window.state.AccountName());
  // The box as it stands now; the window keeps the state's copy current, so
  // that a change during the run applies from the next album on.
  window.state.SetSaveBoxText(ui.编辑框_保存位置.TypedText());
  model::AppState& state = window.state;
  request.options.saveRootForNextAlbum = [&state] {
    return download::SaveRoot(state.SaveBoxText(), state.DefaultSaveFolder());
  };
  return request;
}

void StartDownload(model::Window& window, const Configuration& config) {
  if (!window.state.TryBeginDownload()) {
    if (window.state.AlbumFetchRunning()) window.ui.ShowMessage("正在获取相册列表，获取完毕后再下载"_gbk);
    return;
  }
  auto request = std::make_shared<RunRequest>(TakeRunRequest(window));
  if (!request->albums.empty() && !ReadyToSave(window, *request)) {
    window.state.EndDownload();
    return;
  }
  // A listing would clear and refill the rows this run reads.
  window.ui.按钮_获取相册封面.SetEnabled(false);
  ShowButtons(window.ui, false, true, false);
  ShowRunStarted(window.ui, *request);
  auto control = std::make_shared<engine::RunControl>();
  window.state.SetWorkerHandle(control->Gate());
  window.workers.Reap();
  window.workers.Start([&window, &config, request, control] { RunDownload(window, config, *request, *control); },
                       control->Gate(), [control] { control->Stop(); });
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

void RunDownload(model::Window& window, const Configuration& config, const RunRequest& request,
                 engine::RunControl& control) {
  WindowRun events(window.ui);
  const engine::RunResult result =
      engine::DownloadRun(config, request.albums, request.options, window.state.Session(), control, events);
  // Where the photos went, also when the save box was left empty.
  const Text folder = result.albums > 0 ? "\r\n照片保存在："_gbk + download::PathText(result.accountFolder) : Text();
  // Opened from elsewhere than the program's working folder: absolute.
  std::error_code absoluteError;
  const std::filesystem::path accountFolder =
      result.albums > 0 ? std::filesystem::absolute(result.accountFolder, absoluteError) : std::filesystem::path();
  window.ui.backend.Post([&window, figures = Figures(result), folder, accountFolder,
                          status = RunEndStatus(request, result)] {
    const model::Controls& ui = window.ui;
    ShowButtons(ui, true, false, false);
    // Also over a pause pressed after the run's last pause point.
    ui.标签_动态.SetText(status);
    ui.按钮_获取相册封面.SetEnabled(true);
    window.state.EndDownload();
    ui.编辑框_操作记录.AppendText("-------全部下载完毕--------\r\n\r\n"_gbk + figures + folder + "\r\n\r\n"_gbk);
    ui.标签_第多少张照片.SetText("下载完成"_gbk);
    // 2 failed and 40 saved must not read the same as 42 saved.
    ui.ShowNotice("全部下载完毕\r\n"_gbk + figures + folder, accountFolder);
  });
}

void DownloadSelected(model::Window& window, const Configuration& config) {
  engine::RunControl control;
  const RunRequest request = TakeRunRequest(window);
  ShowRunStarted(window.ui, request);
  RunDownload(window, config, request, control);
}

} // namespace frontend
