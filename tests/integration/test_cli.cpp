// orlio on the command line against the stand-in service: each command, its
// options, what lands on disk and the exit codes a script branches on.
#include "cli/orlio.h"

#include "app/frontend/album_rows.h"
#include "app/frontend/download_jobs.h"
#include "catalogue/cookies_file.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/files_testing.h"
#include "tests/support/service_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using album_service::Fault;
using platform::PathOfUtf8;
using platform::Text;
using testing_support::ReadBytes;
using testing_support::ServiceFixture;
using testing_support::WaitUntil;

// Result of one in-process run: the exit code, -1 until set, and all text sent to the console's
// two streams.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// How many finished photos of each index a folder holds.
std::map<int, int> PhotoCounts(const fs::path& folder) {
  std::map<int, int> counts;
  // PhotosByIndex groups a folder's files by photo index, so a count above 1 means one photo was
  // saved more than once.
  for (const auto& [index, files] : testing_support::PhotosByIndex(folder)) counts[index] = static_cast<int>(files.size());
  return counts;
}

// Joins a running service with a temporary folder. The constructor signs demo in and writes both
// cookies to a cookies file that commands read through -C.
class CommandLine : public testing::Test, public ServiceFixture {
protected:
  CommandLine() : ServiceFixture(album_service::DemoData()) {
    // The signed-in browser's cookies, exported as a file.
    const album_service::SessionCookies cookies = service.SignIn("demo");
    std::vector<platform::StoredCookie> stored;
    // The session cookie is stored HttpOnly and the P_INFO cookie not, as the service sets them.
    for (const auto& [nameValue, httpOnly] : {std::pair{cookies.session, true}, std::pair{cookies.info, false}}) {
      platform::StoredCookie cookie;
      cookie.domain = std::string(album_service::SiteHost);
      // Each "name=value" is split at its first '=', so a value may itself contain '='.
      cookie.name = nameValue.substr(0, nameValue.find('='));
      cookie.value = nameValue.substr(nameValue.find('=') + 1);
      cookie.httpOnly = httpOnly;
      stored.push_back(cookie);
    }
    Write(m_cookies, catalogue::CookiesFileText(stored));
  }

  static void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  // One command, in-process, with the cookie store as a fresh process has it.
  Outcome Run(std::vector<std::string> arguments, const catalogue::Configuration* deployment = nullptr) {
    // All runs share this process, so clearing the process-wide store keeps one run's cookies from
    // reaching the next.
    platform::CookieStore::Instance().Clear();
    Outcome outcome;
    cli::Console console;
    console.out = [&](std::string_view text) { outcome.out += text; };
    console.err = [&](std::string_view text) { outcome.err += text; };
    // A given deployment replaces the fixture's configuration for this run only.
    outcome.code = cli::Run(arguments, deployment ? *deployment : config, console, m_interrupted);
    return outcome;
  }

  // E.g. the site root followed by "demo/".
  std::string Url(const std::string& account = "demo") const { return config.AlbumSiteRoot + account + "/"; }
  std::string Cookies() const { return platform::Utf8OfPath(m_cookies); }
  std::string Dir() const { return platform::Utf8OfPath(m_root); }
  // An album folder sits under the account folder. As the tests show, 旅行·云南 with 3 photos lands in
  // 旅行云南3, its punctuation dropped and its photo count appended.
  fs::path Folder(const std::string& name) const { return m_root / "demo" / PathOfUtf8(name); }

  // Counts logged requests whose target contains part, across all hosts and all runs since the
  // service started.
  int PhotoRequests(const std::string& part) const {
    int count = 0;
    for (const auto& request : service.Requests()) count += request.target.find(part) != std::string::npos;
    return count;
  }

  testing_support::TemporaryFolder m_temporary{"cli"};
  const fs::path m_root = m_temporary.Path() / "albums";
  const fs::path m_cookies = m_temporary.Path() / "cookies.txt";
  // Handed to every in-process run; no test here sets it.
  std::atomic<bool> m_interrupted{false};
};

// Plain output gives one tab-separated line per album: id, photo count, access, name. 1003 shows
// needs-access even for its signed-in owner.
TEST_F(CommandLine, ListGivesOneAlbumALineOrOneJsonObjectALine) {
  const Outcome plain = Run({"list", Url(), "-C", Cookies()});
  EXPECT_EQ(cli::ExitOk, plain.code) << plain.err;
  EXPECT_EQ("1001\t6\topen\t西湖春游\n"
            "1002\t8\topen\t家乡的老房子\n"
            "1003\t5\tneeds-access\t毕业照（2015）\n"
            "1004\t12\topen\t猫咪日常\n"
            "1005\t3\topen\t旅行·云南\n",
            plain.out);

  // The subdomain form of the address lists the same.
  const Outcome json = Run({"list", "http://demo.photo.localhost:" + std::to_string(port) + "/", "--json", "-C",
                            Cookies()});
  // --json prints one object per line, with the id as a string and the count as a number.
  EXPECT_EQ(cli::ExitOk, json.code) << json.err;
  std::istringstream lines(json.out);
  std::vector<nlohmann::json> albums;
  for (std::string line; std::getline(lines, line);) albums.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(5u, albums.size());
  EXPECT_EQ("1003", albums[2]["id"]);
  EXPECT_EQ("毕业照（2015）", albums[2]["name"]);
  EXPECT_EQ(5, albums[2]["count"]);
  EXPECT_EQ("needs-access", albums[2]["access"]);
}

// Albums 1005 and 1004 give 3 + 11 = 14 saved photos, while photo 9 of 1004, absent on both hosts,
// fails, hence the some-failed code. The second run skips all 14 already on disk. It requests only
// the missing photo, once on each host.
TEST_F(CommandLine, GetSavesAsTheWindowDoesAndASecondGetSkipsWhatIsSaved) {
  const Outcome first = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1005", "--album", "1004",
                             "--progress", "lines"});
  // Photo 9 of 猫咪日常 is missing on the service.
  EXPECT_EQ(cli::ExitSomeFailed, first.code) << first.err;
  EXPECT_NE(std::string::npos, first.err.find("共2个相册：保存14张，失败1张，跳过0张")) << first.err;
  EXPECT_NE(std::string::npos, first.err.find("第9张照片下载失败，状态码：404")) << first.err;
  EXPECT_NE(std::string::npos, first.err.find("[2/2] 旅行·云南 1/3 已保存")) << first.err;
  EXPECT_EQ("", first.out);
  const album_service::Album* album = service.Data().FindAlbum(1005);
  // Names starting with a dot are bookkeeping, such as the folder index. Every other name begins
  // with its photo number.
  for (const auto& entry : fs::directory_iterator(Folder("旅行云南3"))) {
    const std::string name = testing_support::NameOf(entry.path());
    if (name.starts_with(".")) continue;
    EXPECT_TRUE(ReadBytes(entry.path()) == album->photos[static_cast<std::size_t>(std::stoi(name) - 1)].bytes) << name;
  }
  EXPECT_TRUE(fs::exists(Folder("旅行云南3") / ".orlio-index.tsv"));
  EXPECT_TRUE(fs::exists(m_root / "demo" / PathOfUtf8("下载失败列表.txt")));
  // Eleven indexes: all twelve but the missing ninth.
  EXPECT_EQ(11u, PhotoCounts(Folder("猫咪日常12")).size());

  // Photo requests so far, so the second run's requests can be counted on their own.
  const int before = PhotoRequests("/photo/demo/");
  const Outcome second = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1005", "--album", "1004",
                              "--progress", "none"});
  EXPECT_EQ(cli::ExitSomeFailed, second.code);
  EXPECT_NE(std::string::npos, second.err.find("保存0张，失败1张，跳过14张")) << second.err;
  EXPECT_EQ(before + 2, PhotoRequests("/photo/demo/")) << "only the missing photo, on both hosts";
}

// The options that change what get saves and what it says.
TEST_F(CommandLine, GetsOptionsDoWhatTheySay) {
  // --all: every album of the account, the owner's locked one too.
  const Outcome all = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--all", "-q"});
  // All five albums hold 6 + 8 + 5 + 12 + 3 = 34 photos: 33 saved and 1 failed.
  EXPECT_EQ(cli::ExitSomeFailed, all.code) << all.err;
  EXPECT_NE(std::string::npos, all.err.find("共5个相册：保存33张，失败1张，跳过0张")) << all.err;
  // -q: nothing but what went wrong and the figures.
  EXPECT_EQ(std::string::npos, all.err.find("准备下载相册")) << all.err;

  // --no-skip: every photo again, as a copy beside the first.
  const Outcome again = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1005", "--no-skip"});
  EXPECT_EQ(cli::ExitOk, again.code) << again.err;
  // Each of the three photos is saved a second time, so every index counts 2.
  EXPECT_EQ((std::map<int, int>{{1, 2}, {2, 2}, {3, 2}}), PhotoCounts(Folder("旅行云南3")));

  // --stop-after: the album ends after that many saved photos in a row.
  const Outcome incremental =
      Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1001", "--stop-after", "2", "--json"});
  // The --all run already saved 1001, so photos 1 and 2 are skipped and, with --stop-after 2, the
  // album ends before photo 3 is reported.
  EXPECT_EQ(cli::ExitOk, incremental.code) << incremental.err;
  EXPECT_NE(std::string::npos, incremental.out.find("\"skipped\":2")) << incremental.out;
  EXPECT_EQ(std::string::npos, incremental.out.find("\"index\":3")) << incremental.out;

  // --progress bar: one line redrawn in place on the terminal.
  const Outcome bar = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1005", "--no-skip", "--progress",
                           "bar"});
  EXPECT_EQ(cli::ExitOk, bar.code) << bar.err;
  // "\r" starts each redraw, and " 3/3 " shows the last photo was counted.
  EXPECT_NE(std::string::npos, bar.err.find("\r[1/1] ")) << bar.err;
  EXPECT_NE(std::string::npos, bar.err.find(" 3/3 ")) << bar.err;

  // -v: the listing's lines too.
  const Outcome verbose = Run({"list", Url(), "-C", Cookies(), "-v"});
  EXPECT_NE(std::string::npos, verbose.err.find("获取相册《旅行·云南》---有3张照片")) << verbose.err;
}

// Every photo of the run failed: the service is as good as unreachable.
TEST_F(CommandLine, ARunInWhichEveryPhotoFailsEndsWith4) {
  // Every photo of 1005 fails on both hosts, with different statuses. 0 of 3 saved maps to the
  // unreachable code, not some-failed.
  service.AddFault(Fault::Matching("img1.localhost", "/photo/demo/1005/").WithStatus(500));
  service.AddFault(Fault::Matching("img2.localhost", "/photo/demo/1005/").WithStatus(404));
  const Outcome run = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1005"});
  EXPECT_EQ(cli::ExitUnreachable, run.code) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("保存0张，失败3张")) << run.err;
}

TEST_F(CommandLine, JsonLinesTellEachAlbumAndPhotoThenTheSummary) {
  // --range 2-3 gives five lines: album, photo 2, photo 3, album_done, summary.
  const Outcome run = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1005", "--json", "--range", "2-3"});
  EXPECT_EQ(cli::ExitOk, run.code) << run.err;
  std::istringstream lines(run.out);
  std::vector<nlohmann::json> events;
  for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(5u, events.size()) << run.out;
  EXPECT_EQ("album", events[0]["event"]);
  EXPECT_EQ("旅行·云南", events[0]["name"]);
  EXPECT_EQ("photo", events[1]["event"]);
  EXPECT_EQ(2, events[1]["index"]);
  EXPECT_EQ("saved", events[1]["status"]);
  const fs::path file = PathOfUtf8(events[1]["file"].get<std::string>());
  // The reported byte count must equal the size of the file written.
  EXPECT_EQ(events[1]["bytes"].get<std::uint64_t>(), fs::file_size(file));
  EXPECT_EQ("album_done", events[3]["event"]);
  EXPECT_EQ("summary", events[4]["event"]);
  EXPECT_EQ(2, events[4]["saved"]);
  EXPECT_EQ(0, events[4]["exit_code"]);
  EXPECT_EQ((std::map<int, int>{{2, 1}, {3, 1}}), PhotoCounts(Folder("旅行云南3")));
}

TEST_F(CommandLine, ADryRunSaysWhereEachPhotoWouldGoAndWritesNothing) {
  const Outcome run = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1005", "-n"});
  EXPECT_EQ(cli::ExitOk, run.code) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> paths;
  // Only the first tab-separated field, the planned path, is kept.
  for (std::string line; std::getline(lines, line);) paths.push_back(line.substr(0, line.find('\t')));
  ASSERT_EQ(3u, paths.size()) << run.out;
  // The planned name is the photo number followed by a wildcard, as in 1_*.jpg.
  EXPECT_EQ(platform::Utf8OfPath(Folder("旅行云南3") / "1_*.jpg"), paths[0]);
  // A dry run creates no save root and fetches no photo of the album.
  EXPECT_FALSE(fs::exists(m_root));
  EXPECT_EQ(0, PhotoRequests("/photo/demo/1005/"));
}

// Each case must fail with its own exit code and a message containing the given text, and print
// nothing to standard output. None may create the friend folder or fetch any photo.
TEST_F(CommandLine, BadInputGetsAClearMessageAndItsExitCodeWithNothingWritten) {
  // A regular file where the save location expects a folder, so blocker/sub cannot be created.
  const fs::path blocker = m_temporary.Path() / "a-file";
  Write(blocker, "not a folder");
  // A configuration apart from the fixture's, used only by the last case, which fails to fetch the
  // account page.
  catalogue::Configuration unreachable = catalogue::DemoConfiguration(1);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int code;
    std::string says;
    // Null runs with the fixture's configuration.
    const catalogue::Configuration* deployment = nullptr;
  };
  const std::string cookies = Cookies();
  const Case cases[] = {
      {"an unknown option", {"get", Url(), "--frobnicate"}, cli::ExitUsage, "--frobnicate"},
      {"no command", {}, cli::ExitUsage, "subcommand"},
      {"a missing cookies file", {"list", Url(), "-C", Dir() + "/none.txt"}, cli::ExitUsage, "无法读取cookies文件"},
      {"a malformed address", {"list", "http://example.com/x", "-C", cookies}, cli::ExitUsage, "你输入的格式不正确"},
      {"an address that names no account", {"list", "demo.photo.localhost", "-C", cookies}, cli::ExitUsage,
       "输入的地址中没有账号名"},
      {"a range that cannot be read", {"get", Url(), "-C", cookies, "--all", "--range", "3-1"}, cli::ExitUsage, "1-20,35"},
      {"no album chosen", {"get", Url(), "-C", cookies}, cli::ExitUsage, "--all"},
      {"an album the account does not have", {"get", Url(), "-C", cookies, "--album", "77"}, cli::ExitUsage, "77"},
      {"a bad progress style", {"get", Url(), "--all", "--progress", "fancy"}, cli::ExitUsage, "fancy"},
      {"not signed in", {"list", Url()}, cli::ExitNotSignedIn, "未登录"},
      {"another's album that needs access", {"get", Url("friend"), "-C", cookies, "-d", Dir(), "--album", "2002"},
       cli::ExitNotSignedIn, "需要访问权限"},
      {"a save location under a file",
       {"get", Url(), "-C", cookies, "-d", platform::Utf8OfPath(blocker / "sub"), "--album", "1005"},
       cli::ExitCannotWrite, "无法写入保存位置"},
      {"a service that cannot be reached", {"list", unreachable.AlbumSiteRoot + "demo/", "-C", cookies},
       cli::ExitUnreachable, "账号主页获取失败", &unreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Run(c.arguments, c.deployment);
    EXPECT_EQ(c.code, run.code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    EXPECT_EQ("", run.out);
  }
  EXPECT_FALSE(fs::exists(m_root / "friend"));
  EXPECT_EQ(0, PhotoRequests("/photo/demo/") + PhotoRequests("/photo/friend/"));
}

// A locked album is reached with what the cookies file holds: its owner's
// sign-in, or the access cookie the album's password gave in the window.
TEST_F(CommandLine, AccessConfirmedInTheWindowTravelsInTheCookiesFile) {
  const Outcome own = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1003"});
  EXPECT_EQ(cli::ExitOk, own.code) << own.err;
  // The owner's sign-in alone opens demo's locked 1003.
  EXPECT_EQ(5u, PhotoCounts(Folder("毕业照20155")).size());

  // GrantAccess returns "name=value" for album 2002. The appended line follows the Netscape
  // cookies-file layout: domain, subdomain flag, path, secure flag, expiry 0, name, value.
  const std::string access = service.GrantAccess(2002);
  std::ofstream(m_cookies, std::ios::binary | std::ios::app)
      << "photo.localhost\tFALSE\t/\tFALSE\t0\t" << access.substr(0, access.find('=')) << "\t"
      << access.substr(access.find('=') + 1) << "\n";
  const Outcome friends = Run({"get", Url("friend"), "-C", Cookies(), "-d", Dir(), "--album", "2002"});
  EXPECT_EQ(cli::ExitOk, friends.code) << friends.err;
  EXPECT_EQ(3u, PhotoCounts(m_root / "friend" / PathOfUtf8("私密相册3")).size());
}

// check passes with the cookies file and returns the not-signed-in code without it.
TEST_F(CommandLine, CheckSaysWhetherTheSignInStillHolds) {
  EXPECT_EQ(cli::ExitOk, Run({"check", Url(), "-C", Cookies()}).code);
  const Outcome without = Run({"check", Url()});
  EXPECT_EQ(cli::ExitNotSignedIn, without.code);
  EXPECT_NE(std::string::npos, without.err.find("未登录或登录已过期")) << without.err;
}

TEST_F(CommandLine, TheHelpNamesEveryOptionOfGet) {
  const Outcome help = Run({"get", "--help"});
  EXPECT_EQ(cli::ExitOk, help.code);
  for (const char* option : {"--cookies", "--dir", "--album", "--all", "--no-skip", "--range", "--stop-after",
                             "--dry-run", "--json", "--progress", "--quiet", "--verbose"}) {
    EXPECT_NE(std::string::npos, help.out.find(option)) << option;
  }
}

// --help and the man page name the same options.
TEST_F(CommandLine, TheHelpAndTheManPageAgree) {
  // ORLIO_MAN_PAGE is the man page's path in the source tree.
  std::ifstream file(ORLIO_MAN_PAGE);
#ifdef _WIN32
  // The source tree is the build machine's; the Linux run compares them.
  if (!file) GTEST_SKIP() << "the man page is not reachable from here";
#endif
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  std::string manual = text.str();
  // Roff writes a hyphen as "\-". Turning each into "-" lets one scan find options in both texts.
  for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.replace(at, 2, "-");
  // Collects each "--" followed by at least one lowercase letter or hyphen, e.g. "--stop-after". A
  // bare "--" is skipped, as are digits.
  const auto options = [](const std::string& text) {
    std::set<std::string> found;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
      std::size_t end = at + 2;
      while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
      if (end > at + 2) found.insert(text.substr(at, end - at));
    }
    return found;
  };
  std::set<std::string> help;
  for (const char* command : {"list", "get", "check"}) {
    const Outcome outcome = Run({command, "--help"});
    ASSERT_EQ(cli::ExitOk, outcome.code);
    for (const std::string& option : options(outcome.out)) help.insert(option);
  }
  // --version is added to the help side by hand; that side covers only the list, get and check
  // commands.
  help.insert("--version");
  EXPECT_EQ(help, options(manual));
}

// The window and the command line take turns on one save location: each
// photo of the album lands once.
TEST_F(CommandLine, TheWindowAndTheCommandLineTakeTurnsOnOneSaveLocation) {
  // The command line first saves photos 1 to 4 of 1004.
  ASSERT_EQ(cli::ExitOk,
            Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1004", "--range", "1-4"}).code);

  // The window gets demo's P_INFO cookie, the account name and the same folder as -d, with the
  // skip tick set.
  m.state.SetBrowserCookie(service.SignIn("demo").info);
  m.state.SetAccountName("demo");
  m.ui.编辑框_保存位置.SetTypedText(Dir());
  m.ui.选择框_跳过已下载.SetTicked(1);
  const album_service::Album* album = service.Data().FindAlbum(1004);
  frontend::AddAlbumRow(m.window, "1004", platform::Utf8ToGbk(album->name), album->count,
                        service.PhotoListAddress("demo", 1004), std::nullopt);
  // The window's run proceeds on workers. The test waits for a backend message, then reaps the
  // workers before reading the last message.
  frontend::StartDownload(m.window, config);
  ASSERT_TRUE(WaitUntil([&] { return !m.backend.Messages().empty(); }));
  m.workers.Reap();
  // The window reports the 4 photos the command line saved as skipped.
  EXPECT_NE(Text::npos, m.backend.Messages().back().find("跳过4张"_gbk))
      << platform::GbkToUtf8(m.ui.编辑框_操作记录.GetText());

  const Outcome last = Run({"get", Url(), "-C", Cookies(), "-d", Dir(), "--album", "1004"});
  EXPECT_EQ(cli::ExitSomeFailed, last.code);
  // 11 skipped: 4 from the first command plus the 7 the window saved. Photo 9 still fails.
  EXPECT_NE(std::string::npos, last.err.find("保存0张，失败1张，跳过11张")) << last.err;
  std::map<int, int> expected;
  for (int i = 1; i <= 12; ++i) {
    if (i != 9) expected[i] = 1;
  }
  EXPECT_EQ(expected, PhotoCounts(Folder("猫咪日常12")));
}

#ifndef _WIN32
// True when the folder holds any name ending in ".part". A missing folder counts as having none.
bool HasPartFiles(const fs::path& folder) {
  if (!fs::is_directory(folder)) return false;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (testing_support::NameOf(entry.path()).ends_with(".part")) return true;
  }
  return false;
}

// The real program, interrupted in the middle of a photo: it ends at once
// with 130, leaves no .part file, and the next get carries on.
TEST_F(CommandLine, AnInterruptedGetStopsAtOnceAndTheNextCarriesOn) {
  // Photo 3 of 1004 is held for 30 s once, so the interrupt lands while it is downloading. The
  // second run gets it at once.
  service.AddFault(Fault::At("img1.localhost", "//photo/demo/1004/3.jpg").WithDelay(30000).ForNext(1));
  const std::string portText = std::to_string(port);
  const std::string output = platform::Utf8OfPath(m_temporary.Path() / "output.txt");
  // Spawns the built program with only the service's port and a HOME under the save folder set.
  // Its standard error (fd 2) goes to output.txt, truncated on each start.
  auto start = [&] {
    std::vector<std::string> arguments = {ORLIO_DEMO_CLI, "get", Url(), "-C", Cookies(), "-d", Dir(), "--album",
                                          "1004", "--progress", "none"};
    std::vector<char*> argv;
    // argv points into arguments and envp into environment; both outlive posix_spawn because they
    // live until the lambda returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"ORLIO_DEMO_PORT=" + portText, "HOME=" + Dir()};
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  const pid_t pid = start();
  // Interrupted once the service holds the request for photo 3: photos 1
  // and 2 are saved by then.
  ASSERT_TRUE(WaitUntil([&] {
    // The .part file shows photo 3's download has begun. The last logged request being that photo
    // shows the service is holding it.
    const auto requests = service.Requests();
    return fs::exists(Folder("猫咪日常12") / ".3_0.part") && !requests.empty() &&
           requests.back().target == "//photo/demo/1004/3.jpg";
  }));
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  // The program must exit normally with the interrupted code, not be killed by the signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(cli::ExitInterrupted, WEXITSTATUS(status)) << ReadBytes(PathOfUtf8(output));
  EXPECT_FALSE(HasPartFiles(Folder("猫咪日常12")));
  EXPECT_EQ((std::map<int, int>{{1, 1}, {2, 1}}), PhotoCounts(Folder("猫咪日常12")));

  // The second run skips 1 and 2, fetches the rest and fails only photo 9, leaving eleven indexes,
  // each saved once.
  const pid_t again = start();
  ASSERT_EQ(again, ::waitpid(again, &status, 0));
  EXPECT_EQ(cli::ExitSomeFailed, WEXITSTATUS(status)) << ReadBytes(PathOfUtf8(output));
  EXPECT_EQ(11u, PhotoCounts(Folder("猫咪日常12")).size());
  for (const auto& [index, count] : PhotoCounts(Folder("猫咪日常12"))) EXPECT_EQ(1, count) << index;
}
#endif

} // namespace
