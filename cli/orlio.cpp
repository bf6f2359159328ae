/*
 * Implements the list, get and check subcommands. Run parses the arguments into one Settings with
 * CLI11 and hands them to a Command. The Command first loads an optional cookies file into the
 * process cookie store and its session's document cookie. Network work runs through OnWorker on a
 * worker thread that is polled every 50 ms, so an interrupt becomes a stop request. Get lists the
 * albums, picks and resolves the requested ones, checks the save folder and runs the download with
 * a RunPrinter. The RunPrinter turns engine events into JSON lines, a progress bar or per-photo
 * lines, and Get picks the exit code from the result.
 */
#include "cli/orlio.h"

#include "catalogue/cookies_file.h"
#include "download/folders.h"
#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/cookie_store.h"
#include "platform/files.h"
#include "web/text.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 16 << 20 is 16,777,216 bytes; LoadCookies refuses a larger file before reading it.
constexpr std::uintmax_t LargestCookiesFile = 16u << 20;

// One instance is bound to every subcommand's options in Run. Fields of options the parsed
// subcommand lacks keep these defaults.
struct Settings {
  std::string url;
  std::string cookies;
  std::string dir;
  std::vector<std::string> albums;
  bool all = false;
  bool noSkip = false;
  std::string range;
  int stopAfter = 0;
  bool dryRun = false;
  bool json = false;
  std::string progress = "auto";
  bool quiet = false;
  bool verbose = false;
};

// A line of the window's log as a line of its own: without its line breaks.
std::string LineOf(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

std::string JsonLine(const json& value) {
  // Writes with no indentation, so each value stays on one line. The replace handler substitutes
  // invalid UTF-8 instead of throwing.
  return value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Runs body on a worker whose stop follows the control, and stops it when
// the program is interrupted; the calling thread only waits.
template <class Body>
void OnWorker(engine::RunControl& control, const std::atomic<bool>& interrupted, Body body) {
  // The worker captures these locals by reference; the join at the end keeps them alive until it
  // has finished.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread worker([&] {
    {
      // The inner block ends the worker context before done is set, so the waiting thread is
      // released only after the context is gone.
      platform::ScopedWorkerContext context(&control.StopFlag(), control.Gate().get());
      body();
    }
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  // The predicate ends the wait once done is true, and the 50 ms timeout lets the loop look at the
  // interrupt flag. Stop is asked for only once, and the caller still waits for the body to
  // return.
  while (!ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
    if (interrupted.load() && !control.StopRequested()) control.Stop();
  }
  lock.unlock();
  worker.join();
}

class Command {
public:
  Command(const catalogue::Configuration& config, Console& console, const std::atomic<bool>& interrupted)
      : m_config(config), m_console(console), m_interrupted(interrupted) {}

  int List(const Settings& settings);
  int Get(const Settings& settings);
  int Check(const Settings& settings);

private:
  bool LoadCookies(const Settings& settings);
  std::optional<engine::Listing> ListAlbums(const Settings& settings, int& exitCode);
  int ListingExitCode(const engine::Listing& listing) const;
  bool ChooseAlbums(const Settings& settings, const engine::Listing& listing, std::vector<engine::Album>& chosen,
                    bool& needsAccess, int& exitCode);
  void Summarize(const Settings& settings, const engine::RunResult& result, const fs::path& accountFolder,
                 int exitCode);
  void Say(const std::string& text) const { m_console.err(text + "\n"); }

  const catalogue::Configuration& m_config;
  Console& m_console;
  const std::atomic<bool>& m_interrupted;
  // LoadCookies sets its cookie before ListAlbums and DownloadRun are given it.
  engine::Session m_session;
};

// Without -C nothing is loaded and the result is true. A failing size query, a failing open or an
// oversized file gives a message and false, and every caller then returns ExitUsage. Unreadable
// lines are reported but do not fail the load.
bool Command::LoadCookies(const Settings& settings) {
  if (settings.cookies.empty()) return true;
  const fs::path path = platform::PathOfUtf8(settings.cookies);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  if (error || !file || size > LargestCookiesFile) {
    Say("无法读取cookies文件：" + settings.cookies);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  const catalogue::CookiesFile cookies =
      catalogue::ParseCookiesFile(text.str(), static_cast<long long>(std::time(nullptr)));
  if (!cookies.unreadableLines.empty()) {
    std::string lines;
    for (const int line : cookies.unreadableLines) lines += (lines.empty() ? "" : "、") + std::to_string(line);
    Say("cookies文件中有" + std::to_string(cookies.unreadableLines.size()) + "行无法读取，已跳过：第" + lines + "行");
  }
  if (cookies.expired > 0 && settings.verbose) {
    Say("cookies文件中有" + std::to_string(cookies.expired) + "个已过期的cookie，已跳过");
  }
  // Every kept cookie goes into the process-wide store, and the document cookie holds only those
  // DocumentCookieFor passes for AlbumSiteRoot.
  for (const platform::StoredCookie& cookie : cookies.cookies) platform::CookieStore::Instance().Add(cookie);
  // What a script on the service's start page would read as document.cookie.
  m_session.SetCookie(catalogue::DocumentCookieFor(cookies.cookies, m_config.AlbumSiteRoot));
  return true;
}

// BadAddress and NoAccount count as usage errors. Any failure not named here maps to
// ExitUnreachable.
int Command::ListingExitCode(const engine::Listing& listing) const {
  switch (listing.failure) {
  case engine::ListingFailure::None: return ExitOk;
  case engine::ListingFailure::BadAddress:
  case engine::ListingFailure::NoAccount: return ExitUsage;
  case engine::ListingFailure::NotSignedIn: return ExitNotSignedIn;
  default: return ExitUnreachable;
  }
}

// The account's albums; nothing when the listing failed (its reason said).
std::optional<engine::Listing> Command::ListAlbums(const Settings& settings, int& exitCode) {
  // When verbose, log lines are printed at once; otherwise they are buffered and shown only if the
  // listing fails, so a successful listing prints nothing extra.
  struct Events final : engine::ListingEvents {
    std::vector<std::string> lines;
    const Command* command = nullptr;
    bool verbose = false;
    void LogLine(std::string_view utf8) override {
      if (verbose) {
        command->Say(LineOf(utf8));
      } else {
        lines.push_back(LineOf(utf8));
      }
    }
  } events;
  events.command = this;
  events.verbose = settings.verbose;
  engine::RunControl control;
  engine::Listing listing;
  OnWorker(control, m_interrupted,
           [&] { listing = engine::ListAlbums(m_config, settings.url, m_session, {}, events); });
  // After an interrupt, the listing is dropped whatever it holds.
  if (m_interrupted.load()) {
    exitCode = ExitInterrupted;
    return std::nullopt;
  }
  exitCode = ListingExitCode(listing);
  if (exitCode == ExitOk) return listing;
  if (listing.failure == engine::ListingFailure::BadAddress) {
    Say("你输入的格式不正确：" + settings.url);
  } else {
    for (const std::string& line : events.lines) {
      // Log lines that start with the per-album "获取相册《" text are left out of the failure report.
      if (!line.starts_with("获取相册《")) Say(line);
    }
  }
  return std::nullopt;
}

int Command::List(const Settings& settings) {
  if (!LoadCookies(settings)) return ExitUsage;
  int exitCode = ExitOk;
  const std::optional<engine::Listing> listing = ListAlbums(settings, exitCode);
  if (!listing) return exitCode;
  for (const engine::Album& album : listing->albums) {
    const char* access = album.NeedsAccess() ? "needs-access" : "open";
    if (settings.json) {
      m_console.out(JsonLine({{"id", album.id},
                              {"name", album.name},
                              {"count", album.photoCount},
                              {"access", access},
                              {"cover", album.coverAddress}}));
    } else {
      // Control characters in id and name are escaped, so a tab or line break in them cannot shift
      // the columns.
      m_console.out(web::EscapeControls(album.id) + "\t" + std::to_string(album.photoCount) + "\t" + access + "\t" +
                    web::EscapeControls(album.name) + "\n");
    }
  }
  return ExitOk;
}

// Only the cookie store filled by LoadCookies takes part, because m_session is not passed. The
// quiet flag hides only the success message.
int Command::Check(const Settings& settings) {
  if (!LoadCookies(settings)) return ExitUsage;
  engine::RunControl control;
  engine::SignIn state = engine::SignIn::Unreachable;
  OnWorker(control, m_interrupted, [&] { state = engine::CheckSignIn(m_config, settings.url); });
  if (m_interrupted.load()) return ExitInterrupted;
  switch (state) {
  case engine::SignIn::SignedIn:
    if (!settings.quiet) Say("登录有效");
    return ExitOk;
  case engine::SignIn::NotSignedIn:
    Say("未登录或登录已过期：请在窗口中登录，再导出登录信息（cookies文件）");
    return ExitNotSignedIn;
  case engine::SignIn::BadAddress: Say("你输入的格式不正确：" + settings.url); return ExitUsage;
  // Unreachable leaves the switch and shares the closing message.
  case engine::SignIn::Unreachable: break;
  }
  Say("账号主页获取失败，请检查网络和输入的地址");
  return ExitUnreachable;
}

// How a run shows itself on the terminal and on stdout.
class RunPrinter final : public engine::RunEvents {
public:
  // Bar redraws one stderr line using "\r", Lines prints one line per photo, and None prints no
  // progress at all.
  enum class Progress { Bar, Lines, None };
  RunPrinter(Console& console, const Settings& settings, Progress progress)
      : m_console(console), m_settings(settings), m_progress(progress) {}

  void AlbumStarted(const engine::Album& album, int position, int total) override {
    m_album = album.name;
    m_position = position;
    m_total = total;
    if (m_settings.json) {
      Out(JsonLine({{"event", "album"}, {"id", album.id}, {"name", album.name}, {"position", position},
                    {"total", total}}));
    }
  }
  void PhotoStarted(const engine::Album&, int index, int photos) override {
    m_index = index;
    m_photos = photos;
    // The reset makes the first chunk of the new photo measured from zero.
    m_received = 0;
    DrawBar();
  }
  void BytesInFlight(std::uint64_t received, std::uint64_t) override {
    // A redraw for every chunk would cost more than the chunk.
    if (received - m_received < (256u << 10)) return;
    m_received = received;
    DrawBar();
  }
  void PhotoDone(const engine::Album& album, const engine::PhotoOutcome& photo) override;
  void AlbumFinished(const engine::Album& album, const engine::AlbumTally& tally) override {
    ClearBar();
    if (m_settings.json) {
      Out(JsonLine({{"event", "album_done"}, {"id", album.id}, {"name", album.name},
                    {"folder", platform::Utf8OfPath(tally.folder)}, {"saved", tally.saved}, {"failed", tally.failed},
                    {"skipped", tally.skipped}}));
    }
  }
  void LogLine(std::string_view utf8) override {
    const std::string line = LineOf(utf8);
    // In quiet mode every line is dropped, and an empty line is dropped in any mode.
    if (line.empty() || m_settings.quiet) return;
    // Photo by photo the lines say more than the log's per-album lines.
    ClearBar();
    Err(line + "\n");
  }

  void Finish() { ClearBar(); }

private:
  static const char* StatusName(engine::PhotoStatus status) {
    switch (status) {
    case engine::PhotoStatus::Saved: return "saved";
    case engine::PhotoStatus::Skipped: return "skipped";
    case engine::PhotoStatus::Failed: return "failed";
    case engine::PhotoStatus::Planned: return "planned";
    }
    return "";
  }
  // Out and Err share one mutex, so writes from the event callbacks do not interleave.
  void Out(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_console.out(text);
  }
  void Err(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_console.err(text);
  }
  void DrawBar();
  void ClearBar() {
    if (!m_barShown) return;
    m_barShown = false;
    // Overwrites the bar with terminalWidth - 1 spaces between two carriage returns, so a width of
    // 80 gives 79 spaces. std::max keeps a zero width from going negative.
    Err("\r" + std::string(static_cast<std::size_t>(std::max(0, m_console.terminalWidth - 1)), ' ') + "\r");
  }

  Console& m_console;
  const Settings& m_settings;
  Progress m_progress;
  std::mutex m_mutex;
  std::string m_album;
  int m_position = 0;
  int m_total = 0;
  int m_index = 0;
  int m_photos = 0;
  std::uint64_t m_received = 0;
  bool m_barShown = false;
};

void RunPrinter::PhotoDone(const engine::Album& album, const engine::PhotoOutcome& photo) {
  const std::string file = photo.file.empty() ? std::string() : platform::Utf8OfPath(photo.file);
  // FailureWords gives GBK text, which is turned into UTF-8 for both JSON and terminal output.
  const std::string reason = platform::GbkToUtf8(engine::FailureWords(photo.failure));
  // In JSON, "bytes" appears only for Saved, and "reason" and "http_status" only for Failed.
  // Without JSON, only Planned photos reach stdout, as "file<tab>address".
  if (m_settings.json) {
    json line = {{"event", "photo"}, {"album", album.id}, {"index", photo.index}, {"status", StatusName(photo.status)},
                 {"address", photo.address}};
    if (!file.empty()) line["file"] = file;
    if (photo.status == engine::PhotoStatus::Saved) line["bytes"] = photo.bytes;
    if (photo.status == engine::PhotoStatus::Failed) {
      line["reason"] = reason;
      line["http_status"] = photo.failure.status;
    }
    Out(JsonLine(line));
  } else if (photo.status == engine::PhotoStatus::Planned) {
    Out(file + "\t" + photo.address + "\n");
  }
  if (m_progress == Progress::Lines && !m_settings.quiet) {
    // These words are indexed by the status's numeric value.
    static const char* const Words[] = {"已保存", "跳过", "失败", "将保存"};
    std::string text = "[" + std::to_string(m_position) + "/" + std::to_string(m_total) + "] " +
                       web::EscapeControls(album.name) + " " +
                       std::to_string(photo.index) + "/" + std::to_string(m_photos) + " " +
                       Words[static_cast<int>(photo.status)];
    if (!file.empty()) text += " " + file;
    if (photo.status == engine::PhotoStatus::Failed && !reason.empty()) text += "：" + reason;
    Err(text + "\n");
  }
}

void RunPrinter::DrawBar() {
  // Nothing is drawn unless the mode is Bar, output is not quiet and the photo count is positive.
  // The last condition also keeps the division below from dividing by zero.
  if (m_progress != Progress::Bar || m_settings.quiet || m_photos <= 0) return;
  constexpr int Width = 24;
  // Photo 6 of 12 gives 6 * 24 / 12 = 12 '#' followed by 12 '.'.
  const int filled = m_index * Width / m_photos;
  std::string bar = "\r[" + std::to_string(m_position) + "/" + std::to_string(m_total) + "] ";
  bar += std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(Width - filled), '.');
  bar += " " + std::to_string(m_index) + "/" + std::to_string(m_photos);
  // Shifting right by 10 gives whole KiB rounded down, so 300,000 bytes shows as 292 KiB.
  if (m_received > 0) bar += " " + std::to_string(m_received >> 10) + " KiB";
  bar += " " + web::EscapeControls(m_album);
  m_barShown = true;
  Err(bar);
}

// The albums asked for, in the listing's order; those that need access are
// named and left out. False when the command ends here.
bool Command::ChooseAlbums(const Settings& settings, const engine::Listing& listing,
                           std::vector<engine::Album>& chosen, bool& needsAccess, int& exitCode) {
  // Any unknown id stops the command with ExitUsage before anything is resolved or downloaded.
  for (const std::string& id : settings.albums) {
    const bool known = std::any_of(listing.albums.begin(), listing.albums.end(),
                                   [&](const engine::Album& album) { return album.id == id; });
    if (!known) {
      Say("账号中没有ID为" + id + "的相册");
      exitCode = ExitUsage;
      return false;
    }
  }
  // Albums follow the listing's order, not the --album order, so a repeated id is picked once.
  // Each album is a copy, so a resolved photoListAddress does not touch the listing.
  for (engine::Album album : listing.albums) {
    if (!settings.all && std::find(settings.albums.begin(), settings.albums.end(), album.id) == settings.albums.end()) {
      continue;
    }
    // Access confirmed in the window travels in the exported cookies: the
    // Album-data call names the photo list to whoever holds it.
    if (album.NeedsAccess()) {
      engine::RunControl control;
      OnWorker(control, m_interrupted, [&] { album.photoListAddress = engine::ResolveAccess(m_config, album.id); });
      if (m_interrupted.load()) {
        exitCode = ExitInterrupted;
        return false;
      }
    }
    // Checked again after ResolveAccess: an album still without access is skipped, and needsAccess
    // later makes Get return ExitNotSignedIn.
    if (album.NeedsAccess()) {
      needsAccess = true;
      Say("相册《" + web::EscapeControls(album.name) + "》（" + web::EscapeControls(album.id) + "）需要访问权限，已跳过：请在窗口中双击它取得权限，再导出登录信息");
      continue;
    }
    chosen.push_back(album);
  }
  return true;
}

// The JSON summary is written whenever --json is given. The text summary is hidden by quiet only
// when the exit code is ExitOk, and a dry run names no folders.
void Command::Summarize(const Settings& settings, const engine::RunResult& result, const fs::path& accountFolder,
                        int exitCode) {
  const std::string figures = engine::RunFigures(result);
  if (settings.json) {
    m_console.out(JsonLine({{"event", "summary"}, {"albums", result.albums}, {"saved", result.saved},
                            {"failed", result.failed}, {"skipped", result.skipped},
                            {"folder", platform::Utf8OfPath(accountFolder)},
                            {"interrupted", exitCode == ExitInterrupted}, {"exit_code", exitCode}}));
  }
  if (exitCode == ExitInterrupted) Say("已中断：再次运行同一命令会接着下载");
  if (!settings.quiet || exitCode != ExitOk) {
    Say((settings.dryRun ? "（试运行，未写入任何文件）" : "") + figures);
    if (!settings.dryRun) Say("照片保存在：" + platform::Utf8OfPath(accountFolder));
    if (result.failed > 0 && !settings.dryRun) {
      Say("失败的照片列在：" + platform::Utf8OfPath(accountFolder / platform::PathOfUtf8(engine::FailureListName())));
    }
  }
}

// Usage and range errors come first, before the cookies file is read or any request is made.
int Command::Get(const Settings& settings) {
  if (!settings.all && settings.albums.empty()) {
    Say("请用 --album ID 选择相册，或用 --all 下载全部相册");
    return ExitUsage;
  }
  engine::RunOptions options;
  if (!settings.range.empty() && !engine::PhotoRange::Parse(settings.range, options.range)) {
    Say("无法读取照片范围：" + settings.range + "（例如 1-20,35）");
    return ExitUsage;
  }
  if (!LoadCookies(settings)) return ExitUsage;
  int exitCode = ExitOk;
  const std::optional<engine::Listing> listing = ListAlbums(settings, exitCode);
  if (!listing) return exitCode;

  std::vector<engine::Album> chosen;
  bool needsAccess = false;
  if (!ChooseAlbums(settings, *listing, chosen, needsAccess, exitCode)) return exitCode;

  const fs::path root = settings.dir.empty() ? platform::PicturesFolder() : platform::NativePathOfTyped(settings.dir);
  const fs::path accountFolder = download::AccountFolderPath(
      root, download::SafeFolderComponent(platform::Utf8ToGbk(listing->account)));
  // Found out now, not photo by photo.
  if (!settings.dryRun && !chosen.empty()) {
    const std::string why = engine::CheckSaveLocation(accountFolder);
    if (!why.empty()) {
      Say("无法写入保存位置：" + platform::Utf8OfPath(accountFolder) + "（" + why + "）");
      return ExitCannotWrite;
    }
  }

  options.account = listing->account;
  options.skipSaved = !settings.noSkip;
  options.stopAfterSaved = settings.stopAfter;
  options.dryRun = settings.dryRun;
  // Every album is saved under the same root.
  options.saveRootForNextAlbum = [root] { return root; };
  RunPrinter::Progress progress = RunPrinter::Progress::None;
  // "auto" gives Bar when stderr is a terminal and Lines otherwise; "none" keeps None.
  if (settings.progress == "bar" || (settings.progress == "auto" && m_console.errIsTerminal)) {
    progress = RunPrinter::Progress::Bar;
  } else if (settings.progress == "lines" || settings.progress == "auto") {
    progress = RunPrinter::Progress::Lines;
  }
  RunPrinter printer(m_console, settings, progress);
  engine::RunControl control;
  engine::RunResult result;
  OnWorker(control, m_interrupted,
           [&] { result = engine::DownloadRun(m_config, chosen, options, m_session, control, printer); });
  // Called after the worker has ended, so no bar is left above the summary.
  printer.Finish();

  // Interrupt comes first, then missing access, then failure. 3 failed with none saved or skipped
  // gives ExitUnreachable, and 3 failed with 1 skipped gives ExitSomeFailed.
  if (m_interrupted.load()) {
    exitCode = ExitInterrupted;
  } else if (needsAccess) {
    exitCode = ExitNotSignedIn;
  } else if (result.failed > 0 && result.saved == 0 && result.skipped == 0) {
    exitCode = ExitUnreachable;
  } else if (result.failed > 0) {
    exitCode = ExitSomeFailed;
  }
  Summarize(settings, result, accountFolder, exitCode);
  return exitCode;
}

} // namespace

int Run(const std::vector<std::string>& arguments, const catalogue::Configuration& config, Console& console,
        const std::atomic<bool>& interrupted) {
  CLI::App app{"批量下载网易163相册：列出账号的相册，下载选中的相册，检查登录是否有效。", "orlio"};
  app.set_version_flag("--version", "orlio 2015.11.30");
  app.require_subcommand(1);
  Settings settings;

  // All three subcommands bind URL, cookies, quiet and verbose to the same Settings fields.
  const auto addCommon = [&](CLI::App* command) {
    command->add_option("URL", settings.url, "账号主页地址（http://photo.163.com/账号/ 或 http://账号.photo.163.com/）")
        ->required();
    command->add_option("-C,--cookies", settings.cookies, "Netscape格式的cookies文件（窗口中导出的登录信息）");
    command->add_flag("-q,--quiet", settings.quiet, "只说错误");
    command->add_flag("-v,--verbose", settings.verbose, "多说一些");
  };
  CLI::App* list = app.add_subcommand("list", "列出账号的相册：ID、照片数、权限（open、needs-access）、名称");
  addCommon(list);
  list->add_flag("--json", settings.json, "每个相册一行JSON");

  CLI::App* get = app.add_subcommand("get", "下载相册到 目录/账号/相册/，已下载的照片跳过");
  addCommon(get);
  get->add_option("-d,--dir", settings.dir, "保存位置（默认：图片文件夹）");
  get->add_option("--album", settings.albums, "要下载的相册ID（可重复）");
  get->add_flag("--all", settings.all, "下载全部相册");
  get->add_flag("--no-skip", settings.noSkip, "已下载的照片再下载一份（不会覆盖）");
  get->add_option("--range", settings.range, "每个相册中的照片序号，例如 1-20,35");
  get->add_option("--stop-after", settings.stopAfter, "连续N张已下载过时结束此相册（定时增量下载）")
      ->check(CLI::NonNegativeNumber);
  get->add_flag("-n,--dry-run", settings.dryRun, "只列出将保存到哪里，不写入任何文件");
  get->add_flag("--json", settings.json, "每个相册、每张照片一行JSON，最后一行是汇总");
  get->add_option("--progress", settings.progress, "进度显示：auto、bar、lines、none")
      ->check(CLI::IsMember({"auto", "bar", "lines", "none"}));

  CLI::App* check = app.add_subcommand("check", "检查cookies文件中的登录是否仍然有效");
  addCommon(check);

  // The program name goes first because parse treats argv[0] as the name. The pointers point into
  // arguments, which outlives the parse.
  std::vector<const char*> argv{"orlio"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    // app.exit writes help, version or error text into the two streams. Its code 0, as after
    // --help or --version, becomes ExitOk, and any other code becomes ExitUsage.
    const int code = app.exit(error, out, err);
    console.out(out.str());
    console.err(err.str());
    return code == 0 ? ExitOk : ExitUsage;
  }

  Command command(config, console, interrupted);
  if (list->parsed()) return command.List(settings);
  if (get->parsed()) return command.Get(settings);
  // require_subcommand(1) ensures one subcommand was parsed, so when neither list nor get was, it
  // is check.
  return command.Check(settings);
}

} // namespace cli
