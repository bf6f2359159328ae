// Runs every benchmark side by side with its limits and its peers, against
// the stand-in album service on loopback, and writes the report. The compared
// runs are interleaved and repeated, and the report gives medians: the
// machines are shared and noisy, so every figure is a ratio or a growth
// measured within this one run. Nothing here asserts a timing.
//
//   orlio-bench [--smoke] [--reps N] [--long-reps N] [--only PARTS] [--out FILE] [--notes FILE]
//               [--gui-platform xvfb|offscreen] [--rtt MS,MS,...] [--large-mb N] [--huge-mb N]
//   orlio-bench --serve    only serves the run's data and names it, for a profiler run of
//                          orlio-bench-worker by hand
//
// PARTS is a comma-separated list of link, download, photo, list, retry,
// resume, text, gui. The service is reached through a latency-shaping proxy
// (bench/latency_proxy) at each round-trip time of --rtt (0 and 50 ms by
// default), as on a real link; the large photos go over loopback directly.
// The exit status is 1 when a part did not run or did not give the right files.

#include "bench/bench_data.h"
#include "bench/latency_proxy.h"
#include "bench/support.h"
#include "tools/album-service/album_service.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Format;
using bench::Median;

// Filled by ParseOptions from the command line. With no options, main runs every part named in
// parts: each compared run five times (three for listings of 1000 records or more), over loopback
// directly and over a 50 ms link. ParseOptions forces both repetition counts to 1 under --smoke
// after reading every argument, so --smoke wins over --reps in either order.
struct Options {
  bool smoke = false;
  int reps = 5;
  int longReps = 3;
  // main runs a part only when its name is in this set. --only clears the set and inserts each
  // comma-separated name, so a misspelt name selects nothing and no error is given.
  std::set<std::string> parts = {"link", "download", "photo", "list", "retry", "resume", "text", "gui", "longrun", "cli"};
  // Most parts build one OverLink per entry; GuiPart uses only the largest. ParseOptions clamps
  // negative values to 0 and falls back to {0} when the list comes out empty, so the set is never
  // empty and GuiPart's max_element always has an element.
  std::vector<int> rtts = {0, 50};  // round-trip times of the link, ms
  std::string out;
  std::string notes;
  std::string guiPlatform;  // "xvfb" or "offscreen"; empty: xvfb-run when there is no display and it is installed
  bool serve = false;       // only serve the data, for profiling the workers by hand
  // main multiplies this by 1000 × 1000 (decimal megabytes) and applies it after the smoke sizes,
  // so --large-mb also holds in smoke mode.
  std::size_t largePhotoMb = 0;  // the large photo's size; 0: the plan's own
  // main applies the value only when it is 0 or more, so -1 keeps DataPlan's size; PhotoPart
  // measures the huge album only when the service's data holds one.
  int hugePhotoMb = -1;          // the huge photo's size; 0: none; -1: the plan's own
};

// One run of the whole suite: the service, the paths and the report so far.
struct Run {
  // Shared by every part; each part appends to summary, details, problems and after, and OverLink
  // rewrites linkPort and rtt while one is in scope.
  Options options;
  // Points at the service on main's stack; not owned. It is set before any part runs and stays
  // valid until main returns.
  album_service::AlbumService* service = nullptr;
  std::string cookie;  // the page-readable sign-in cookie, as the browser hands it over
  // Folder of the sibling executables orlio-bench-worker, orlio-bench-gui and orlio-bench-text
  // that the parts start as child processes.
  std::string binDir;
  // Each part creates and removes its own subfolders here; main removes the whole folder before
  // writing the report.
  std::string work;  // scratch folder of this run
  std::string scratchBase;
  // Rows of the report's four-column Summary table (benchmark, program, reference, ratio), each
  // ending in a newline.
  std::ostringstream summary;
  std::ostringstream details;
  // Any entry makes main exit with 1; WriteReport lists them under the summary, and main logs them
  // again at the end.
  std::vector<std::string> problems;
  // Kept after generation so ResumePart can ask MissingFromResume with the same counts the resume
  // album was made from.
  bench::DataPlan plan;
  // The link the program and its peers reach the service through: the
  // proxy's port and its round-trip time (the service's own port and 0 for
  // loopback directly).
  int linkPort = 0;
  // GuiOn names this in its table heading, so the GUI figures show the link that GuiPart set up.
  int rtt = 0;
  // This run's figures that the round's changes moved, for "What changed".
  std::map<std::string, std::string> after;
};

// The service reached through a link with a round-trip time, while in scope.
class OverLink {
public:
  // The proxy relays to the service's own port; while this object lives, every helper that builds
  // an address from run.linkPort goes through the proxy.
  OverLink(Run& run, int rtt) : m_run(run) {
    // The proxy's constructor throws when it cannot listen; the exception is not caught in this
    // file, so it ends the whole run.
    m_proxy = std::make_unique<bench::LatencyProxy>(run.service->Port(), std::chrono::milliseconds(rtt));
    run.linkPort = m_proxy->Port();
    run.rtt = rtt;
  }
  // Restores the service's own port and 0 rather than the values seen on entry, so OverLinks must
  // not be nested: an inner one would leave the outer link unused once it ends.
  ~OverLink() {
    // The proxy goes first: its destructor waits until every relayed connection has ended, and
    // only then does the run point back at the service's port.
    m_proxy.reset();
    m_run.linkPort = m_run.service->Port();
    m_run.rtt = 0;
  }
  OverLink(const OverLink&) = delete;
  OverLink& operator=(const OverLink&) = delete;
  // Connections the link has carried so far.
  int Connections() const { return m_proxy->Connections(); }

private:
  Run& m_run;
  std::unique_ptr<bench::LatencyProxy> m_proxy;
};

// For example, 50 gives "RTT 50 ms".
std::string RttName(int rtt) { return "RTT " + std::to_string(rtt) + " ms"; }

void Log(const std::string& text) { std::cerr << "[bench] " << text << std::endl; }

std::string Percent(double ratio) {
  const double beyond = (ratio - 1.0) * 100.0;
  return (beyond >= 0 ? "+" : "") + Format(beyond, 1) + " %";
}

// Decimal units, as in the plan's sizes: 50,000,000 bytes gives "50.0 MB".
std::string Mb(double bytes) { return Format(bytes / 1e6, 1) + " MB"; }
// For example, 30400 ms gives "30.40 s".
std::string Seconds(double ms) { return Format(ms / 1000.0, 2) + " s"; }

// The orders in which the compared runs go, one per repetition: each takes
// every place in turn, so none is always first after an idle pause.
std::vector<int> OrderFor(int rep, int count) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = (i + rep) % count;
  return order;
}

// Dereferences the lookup without checking it, so the id must be one that MakeBenchData put into
// the service's data.
const album_service::Album& AlbumOf(const Run& run, std::int64_t id) { return *run.service->Data().FindAlbum(id); }

// The photo list's address as the program reaches it: through the link.
std::string PhotoListAddress(const Run& run, std::int64_t id) {
  std::string address = run.service->PhotoListAddress(bench::BenchAccount, id);
  const std::string from = ":" + std::to_string(run.service->Port());
  const std::size_t at = address.find(from);
  if (at != std::string::npos) address.replace(at, from.size(), ":" + std::to_string(run.linkPort));
  return address;
}

// Sums the stored photo bodies. The parts check a download against this total and divide it for
// throughput and for the size per photo.
long long AlbumBytes(const album_service::Album& album) {
  long long total = 0;
  for (const auto& photo : album.photos) total += static_cast<long long>(photo.bytes.size());
  return total;
}

// The program's download of one album, in a child process.
struct ProgramDownload {
  // Stays -1 when the worker failed or saved the wrong count; callers drop a repetition whose
  // wallMs is negative, so its peers' figures from that repetition are dropped too.
  double wallMs = -1;  // DownloadSelected alone
  // The child's whole lifetime from RunProcess, start-up included, unlike wallMs, which the worker
  // reports for the download alone.
  double processMs = -1;
  long peakRssKb = -1;
  long baselineRssKb = -1;
  int files = 0;
  long long bytes = 0;
  int saved = -1;
  int skipped = -1;
};

// prepare: fills the save root before the run (photos saved by an earlier
// one); with skip the run has "跳过已下载" ticked.
ProgramDownload RunProgramDownload(Run& run, std::int64_t albumId, const std::string& name,
                                   const std::function<void(const std::string& root)>& prepare = {},
                                   bool skip = false, int expectedSaved = -1) {
  // The save root is removed before prepare runs and after the worker exits. The only files
  // present at the start are those prepare wrote, and nothing is left for the next repetition.
  const album_service::Album& album = AlbumOf(run, albumId);
  const std::string root = run.work + "/program";
  bench::RemoveTree(root);
  fs::create_directories(root);
  if (prepare) prepare(root);
  // Arguments in the order the worker's "download" mode takes them: port, cookie, account, photo
  // list address, count, album name, save root, then "skip" when asked.
  std::vector<std::string> args = {run.binDir + "/orlio-bench-worker", "download", std::to_string(run.linkPort),
                                   run.cookie, bench::BenchAccount, PhotoListAddress(run, albumId), album.count,
                                   name, root};
  if (skip) args.push_back("skip");
  const bench::ProcessResult result = bench::RunProcess(args);
  bench::RemoveTree(root);
  ProgramDownload download;
  // A failed child yields a result whose timings are all -1, which every caller skips.
  if (result.exitCode != 0) {
    run.problems.push_back("the program's download of album " + std::to_string(albumId) + " did not finish");
    return download;
  }
  const bench::Report report = bench::ParseReport(result.output);
  download.wallMs = bench::ReportNumber(report, "wall_ms");
  download.processMs = result.wallMs;
  download.peakRssKb = static_cast<long>(bench::ReportNumber(report, "peak_rss_kb"));
  download.baselineRssKb = static_cast<long>(bench::ReportNumber(report, "baseline_rss_kb"));
  download.files = static_cast<int>(bench::ReportNumber(report, "files"));
  download.bytes = static_cast<long long>(bench::ReportNumber(report, "bytes"));
  download.saved = static_cast<int>(bench::ReportNumber(report, "saved"));
  download.skipped = static_cast<int>(bench::ReportNumber(report, "skipped"));
  // With expectedSaved set, a run that saved another number loses its timing (wallMs -1), but its
  // files and bytes are still checked below. The resume runs pass the number of lacking photos
  // here.
  if (expectedSaved >= 0 && download.saved != expectedSaved) {
    run.problems.push_back("the program saved " + std::to_string(download.saved) + " photos of album " +
                           std::to_string(albumId) + ", " + std::to_string(expectedSaved) + " expected");
    download.wallMs = -1;
  }
  // The files and bytes the worker reports must match the whole album; a mismatch is only logged
  // as a problem and leaves the timing in place.
  if (download.files != static_cast<int>(album.photos.size()) || download.bytes != AlbumBytes(album))
    run.problems.push_back("the program wrote " + std::to_string(download.files) + " files (" +
                           std::to_string(download.bytes) + " bytes) of album " + std::to_string(albumId));
  return download;
}

// curl fetching the photo list and every photo of the album in one process,
// to files, as the program does: the sum of its transfer times.
struct CurlTransfer {
  double transferMs = -1;
  double bodyMs = -1;  // from each first byte to the last: the transfer alone, without round trips
  double processMs = -1;
  long long bytes = 0;
  int transfers = 0;
};

// Writes a curl config that names the photo list and every photo, then runs one curl process on
// it. curl prints one write-out line per transfer, and those lines are summed. The photo list is
// the first URL, so an album of 200 photos gives 201 lines. With discard, the photos go to
// /dev/null instead of files.
CurlTransfer RunCurl(Run& run, std::int64_t albumId, bool discard = false) {
  const album_service::Album& album = AlbumOf(run, albumId);
  const int port = run.linkPort;
  const std::string dir = run.work + "/curl";
  bench::RemoveTree(dir);
  fs::create_directories(dir);
  const std::string config = run.work + "/curl.cfg";
  {
    // The config holds one option per line and is rewritten on each call, so it always names the
    // current link's port.
    std::ofstream cfg(config);
    // A connection per transfer, as the program makes them; a reused one
    // meets the delayed ACK behind the stand-in's unflushed small writes.
    cfg << "silent\npath-as-is\nheader = \"Connection: close\"\nheader = \"Cookie: " << run.cookie << "\"\n"
        << "write-out = \"%{time_total} %{time_starttransfer} %{size_download} %{http_code}\\n\"\n";
    cfg << "url = \"http://" << PhotoListAddress(run, albumId) << "\"\noutput = \"" << dir << "/list.js\"\n";
    for (std::size_t i = 0; i < album.photos.size(); ++i) {
      // Photos are fetched from the image host on the link's port; list.js and the numbered .jpg
      // names keep every output file distinct.
      cfg << "url = \"http://img1.localhost:" << port << "/" << album.photos[i].path << "\"\n"
          << "output = \"" << (discard ? std::string("/dev/null") : dir + "/" + std::to_string(i + 1) + ".jpg")
          << "\"\n";
    }
  }
  const bench::ProcessResult result = bench::RunProcess({"curl", "-K", config});
  bench::RemoveTree(dir);
  CurlTransfer transfer;
  if (result.exitCode != 0) {
    run.problems.push_back("curl did not finish (exit " + std::to_string(result.exitCode) + ")");
    return transfer;
  }
  std::istringstream lines(result.output);
  double seconds = 0, firstByte = 0, size = 0, total = 0, body = 0;
  int code = 0;
  // Reads the four write-out fields per transfer until a line does not parse. The body time is
  // total less time to first byte: a transfer of 0.060 s whose first byte came at 0.050 s adds 10
  // ms to bodyMs and 60 ms to transferMs.
  while (lines >> seconds >> firstByte >> size >> code) {
    total += seconds;
    body += seconds - firstByte;
    transfer.bytes += static_cast<long long>(size);
    ++transfer.transfers;
    // A status other than 200 is logged as a problem, but the transfer still counts toward the
    // sums.
    if (code != 200) run.problems.push_back("curl got status " + std::to_string(code));
  }
  transfer.transferMs = total * 1000.0;
  transfer.bodyMs = body * 1000.0;
  transfer.processMs = result.wallMs;
  return transfer;
}

// wget with --wait=0.1 over the same photo addresses, to files.
double RunWget(Run& run, std::int64_t albumId) {
  const album_service::Album& album = AlbumOf(run, albumId);
  const int port = run.linkPort;
  const std::string dir = run.work + "/wget";
  bench::RemoveTree(dir);
  fs::create_directories(dir);
  const std::string input = run.work + "/wget.txt";
  {
    std::ofstream list(input);
    // wget connects by numeric address on the link's port and names the image host in its Host
    // header.
    for (const auto& photo : album.photos) list << "http://127.0.0.1:" << port << "/" << photo.path << "\n";
  }
  const bench::ProcessResult result = bench::RunProcess(
      {"wget", "--no-config", "-q", "--wait=0.1", "--header", "Host: img1.localhost:" + std::to_string(port),
       "--header", "Cookie: " + run.cookie, "-nd", "-P", dir, "-i", input});
  const bench::FolderContents got = bench::CountFiles(dir);
  bench::RemoveTree(dir);
  if (result.exitCode != 0 || got.files != static_cast<int>(album.photos.size()) || got.bytes != AlbumBytes(album)) {
    run.problems.push_back("wget fetched " + std::to_string(got.files) + " files (exit " +
                           std::to_string(result.exitCode) + ")");
    return -1;
  }
  return result.wallMs;
}

// The floor of the program's way of working with none of its code: libcurl
// alone fetches the list, then the photo into memory, then one write.
double RunBare(Run& run, std::int64_t albumId) {
  const album_service::Album& album = AlbumOf(run, albumId);
  const std::string file = run.work + "/bare.jpg";
  fs::remove(file);
  const bench::ProcessResult result = bench::RunProcess(
      {run.binDir + "/orlio-bench-worker", "bare", run.cookie, "http://" + PhotoListAddress(run, albumId),
       "http://img1.localhost:" + std::to_string(run.linkPort) + "/" + album.photos.front().path, file});
  fs::remove(file);
  const bench::Report report = bench::ParseReport(result.output);
  if (result.exitCode != 0 || bench::ReportNumber(report, "bytes") != static_cast<double>(album.photos.front().bytes.size())) {
    run.problems.push_back("the bare libcurl fetch of album " + std::to_string(albumId) + " failed");
    return -1;
  }
  return bench::ReportNumber(report, "wall_ms");
}

// The link itself, checked with curl: a fresh connection's first byte comes
// after two round trips (the handshake, then the request), a kept one's
// after one.
void LinkPart(Run& run) {
  run.details << "### 0. The link: time to the first byte of a reply, curl through the latency proxy\n\n"
              << "| round-trip time | fresh connection | kept connection | expected |\n|---|---|---|---|\n";
  for (const int rtt : run.options.rtts) {
    OverLink link(run, rtt);
    const std::string url = "http://" + PhotoListAddress(run, bench::ManyPhotosAlbum);
    std::vector<double> fresh, kept;
    // A failure stops this round-trip time's repetitions; if none succeeded, the row is left out
    // of the table.
    for (int rep = 0; rep < run.options.reps; ++rep) {
      const bench::ProcessResult result = bench::RunProcess(
          {"curl", "-s", "--path-as-is", "-H", "Cookie: " + run.cookie, "-w", "%{time_starttransfer}\n", "-o",
           "/dev/null", url, "-o", "/dev/null", url});
      std::istringstream lines(result.output);
      double first = -1, second = -1;
      lines >> first >> second;
      if (result.exitCode != 0 || first < 0 || second < 0) {
        run.problems.push_back("curl could not fetch through the link at " + RttName(rtt));
        break;
      }
      fresh.push_back(first * 1000.0);
      kept.push_back(second * 1000.0);
    }
    if (fresh.empty()) continue;
    run.details << "| " << rtt << " ms | " << Format(Median(fresh), 1) << " ms | " << Format(Median(kept), 1)
                << " ms | " << 2 * rtt << " ms / " << rtt << " ms |\n";
    Log("  link at " + RttName(rtt) + ": first byte after " + Format(Median(fresh), 1) + " ms fresh, " +
        Format(Median(kept), 1) + " ms kept");
  }
  run.details << "\n";
}

// For each round-trip time, the program, wget and curl fetch the album of many photos in a
// rotating order. A repetition is kept only when all three succeeded, so every ratio compares runs
// from the same repetition.
void DownloadPart(Run& run) {
  const album_service::Album& album = AlbumOf(run, bench::ManyPhotosAlbum);
  const int photos = static_cast<int>(album.photos.size());
  const long long bytes = AlbumBytes(album);
  for (const int rtt : run.options.rtts) {
    OverLink link(run, rtt);
    Log("album download: " + std::to_string(photos) + " photos, " + Mb(static_cast<double>(bytes)) + ", " +
        RttName(rtt));
    std::vector<double> program, floor, wget, curl, toFloor, toWget;
    for (int rep = 0; rep < run.options.reps; ++rep) {
      ProgramDownload p;
      CurlTransfer c;
      double w = -1;
      for (const int which : OrderFor(rep, 3)) {
        if (which == 0) p = RunProgramDownload(run, bench::ManyPhotosAlbum, "many");
        if (which == 1) w = RunWget(run, bench::ManyPhotosAlbum);
        if (which == 2) c = RunCurl(run, bench::ManyPhotosAlbum);
      }
      if (p.wallMs < 0 || w < 0 || c.transferMs < 0) continue;
      // Each photo: the pause, one round trip, its transfer.
      const double f = photos * (100.0 + rtt) + c.bodyMs;
      program.push_back(p.wallMs);
      floor.push_back(f);
      wget.push_back(w);
      curl.push_back(c.bodyMs);
      // The paired ratios are collected per repetition; the report takes the median of these, not
      // the ratio of the medians.
      toFloor.push_back(p.wallMs / f);
      toWget.push_back(p.wallMs / w);
      Log("  rep " + std::to_string(rep + 1) + ": program " + Seconds(p.wallMs) + ", floor " + Seconds(f) +
          ", wget " + Seconds(w));
    }
    if (program.empty()) continue;
    // Average photo size in decimal KB: 40,000,000 bytes over 200 photos gives "~200 KB".
    const std::string name = "Album download, " + std::to_string(photos) + " photos of ~" +
                             Format(bytes / 1e3 / photos, 0) + " KB, " + RttName(rtt);
    run.summary << "| " << name << " | " << Seconds(Median(program)) << " | floor " << Seconds(Median(floor))
                << " | " << Format(Median(toFloor), 3) << " (" << Percent(Median(toFloor)) << ") |\n";
    run.summary << "| " << name << " | " << Seconds(Median(program)) << " | wget --wait=0.1 "
                << Seconds(Median(wget)) << " | " << Format(Median(toWget), 3) << " ("
                << Percent(Median(toWget)) << ") |\n";
    // Keys such as "download_floor_0" and "download_wget_50"; WhatChanged looks up exactly these
    // names.
    run.after["download_floor_" + std::to_string(rtt)] = Format(Median(toFloor), 3);
    run.after["download_wget_" + std::to_string(rtt)] = Format(Median(toWget), 3);
    run.details << "### 1. Album download, " << photos << " photos (" << Mb(static_cast<double>(bytes)) << "), "
                << RttName(rtt) << ", interleaved repetitions: " << program.size() << "\n\n"
                << "| | median |\n|---|---|\n"
                << "| program: DownloadSelected, in-memory window, real request layer and waits | "
                << Seconds(Median(program)) << " |\n"
                << "| curl: the photo list and the " << photos
                << " photos, each from its first byte to its last (sum) | " << Format(Median(curl), 1) << " ms |\n"
                << "| floor: " << photos << " × (100 ms + " << rtt << " ms) + that transfer time | "
                << Seconds(Median(floor)) << " |\n"
                << "| wget --wait=0.1, the same " << photos << " addresses over one kept connection | "
                << Seconds(Median(wget)) << " |\n"
                << "| program ÷ floor (median of the paired ratios) | " << Format(Median(toFloor), 3) << " |\n"
                << "| program ÷ wget (median of the paired ratios) | " << Format(Median(toWget), 3) << " |\n"
                << "| program beyond the floor, per photo | "
                << Format((Median(program) - Median(floor)) / photos, 2) << " ms |\n\n";
  }
}

// Called only from PhotoPart, outside any OverLink, so linkPort is the service's own port and the
// photo goes over loopback directly. Program, curl and the bare libcurl fetch run in rotating
// order.
void PhotoOf(Run& run, std::int64_t albumId, const std::string& name) {
  const album_service::Album& album = AlbumOf(run, albumId);
  const double size = static_cast<double>(AlbumBytes(album));
  Log("one large photo: " + Mb(size));
  std::vector<double> programRate, curlRate, rateRatio, toDesign, designMs, peakRatio, growthRatio, peakKb,
      baselineKb;
  // A repetition of the 50 MB photo takes about a second, so more of them
  // calm the medians; the 500 MB one takes ten times as long.
  const int reps = run.options.smoke ? 1 : (size > 100e6 ? run.options.reps : 3 * run.options.reps);
  for (int rep = 0; rep < reps; ++rep) {
    ProgramDownload p;
    CurlTransfer c;
    double bare = -1;
    for (const int which : OrderFor(rep, 3)) {
      if (which == 0) p = RunProgramDownload(run, albumId, name);
      if (which == 1) c = RunCurl(run, albumId);
      if (which == 2) bare = RunBare(run, albumId);
    }
    // curl's time and the bare time are divisors below, so zero counts as a failure alongside -1.
    if (p.wallMs < 0 || c.transferMs <= 0 || bare <= 0) continue;
    // The 100 ms pause after the photo is the specified pacing, not transfer.
    const double programMs = std::max(1.0, p.wallMs - 100.0);
    const double pr = size / 1e6 / (programMs / 1000.0);
    const double cr = size / 1e6 / (c.transferMs / 1000.0);
    // The bare fetch also includes the pause, so it loses the same 100 ms and has the same 1 ms
    // floor.
    const double design = std::max(1.0, bare - 100.0);
    programRate.push_back(pr);
    curlRate.push_back(cr);
    rateRatio.push_back(pr / cr);
    designMs.push_back(design);
    toDesign.push_back(programMs / design);
    peakKb.push_back(static_cast<double>(p.peakRssKb));
    baselineKb.push_back(static_cast<double>(p.baselineRssKb));
    // Peak KiB over the photo's bytes: a peak of 61,000 KiB for a 50,000,000-byte photo gives
    // 61,000 × 1024 / 50e6 ≈ 1.25.
    peakRatio.push_back(p.peakRssKb * 1024.0 / size);
    // The same ratio for the growth over the worker's baseline, leaving out what the process held
    // before the download.
    growthRatio.push_back((p.peakRssKb - p.baselineRssKb) * 1024.0 / size);
    Log("  rep " + std::to_string(rep + 1) + ": program " + Format(programMs, 0) + " ms (" + Format(pr, 0) +
        " MB/s), curl " + Format(c.transferMs, 0) + " ms (" + Format(cr, 0) + " MB/s), bare libcurl " +
        Format(design, 0) + " ms, peak " + std::to_string(p.peakRssKb / 1024) + " MiB");
  }
  // No kept repetition means no rows for this photo; the problems already say why.
  if (programRate.empty()) return;
  // The 100e6 split names the results "large" or "huge", matching WhatChanged's keys
  // photo_rate_large, photo_peak_huge and so on.
  const std::string key = size > 100e6 ? "huge" : "large";
  run.after["photo_rate_" + key] = Format(Median(rateRatio), 3);
  run.after["photo_peak_" + key] = Format(Median(peakKb) / 1024.0, 1) + " MiB (" + Format(Median(peakRatio), 2) + " × the photo)";
  run.summary << "| One photo of " << Mb(size) << ": throughput | " << Format(Median(programRate), 0)
              << " MB/s | curl " << Format(Median(curlRate), 0) << " MB/s | " << Format(Median(rateRatio), 3)
              << " |\n";
  run.summary << "| One photo of " << Mb(size) << ": time against holding it whole, then one write | "
              << Format(Median(programRate) > 0 ? size / 1e3 / Median(programRate) : 0, 0) << " ms | floor "
              << Format(Median(designMs), 0) << " ms | " << Format(Median(toDesign), 3) << " ("
              << Percent(Median(toDesign)) << ") |\n";
  run.summary << "| One photo of " << Mb(size) << ": peak resident memory | "
              << Format(Median(peakKb) / 1024.0, 1) << " MiB | photo " << Mb(size) << " | "
              << Format(Median(peakRatio), 2) << " (growth over the start " << Format(Median(growthRatio), 2)
              << ") |\n";
  run.details << "### 2. One photo of " << Mb(size) << " over loopback directly";
  run.details << ", interleaved repetitions: " << programRate.size()
              << "\n\n| | median |\n|---|---|\n"
              << "| program: DownloadSelected wall time less the 100 ms pause → throughput | "
              << Format(Median(programRate), 0) << " MB/s |\n"
              << "| curl: photo list + photo to a file (sum of time_total) → throughput | "
              << Format(Median(curlRate), 0) << " MB/s |\n"
              << "| program ÷ curl throughput | " << Format(Median(rateRatio), 3) << " |\n"
              << "| floor of holding the photo whole, then writing it once: libcurl alone, the list, the photo into "
                 "memory, the pause, one write; less the 100 ms pause | "
              << Format(Median(designMs), 0) << " ms |\n"
              << "| program ÷ that floor (time) | " << Format(Median(toDesign), 3) << " |\n"
              << "| program's resident memory before the download | " << Format(Median(baselineKb) / 1024.0, 1)
              << " MiB |\n"
              << "| program's peak resident memory (its own VmHWM) | " << Format(Median(peakKb) / 1024.0, 1)
              << " MiB |\n"
              << "| peak ÷ photo size | " << Format(Median(peakRatio), 2) << " |\n"
              << "| (peak − start) ÷ photo size | " << Format(Median(growthRatio), 2) << " |\n\n";
}

void PhotoPart(Run& run) {
  PhotoOf(run, bench::LargePhotoAlbum, "large");
  // The huge album is measured only if the data has one, which it lacks when --huge-mb 0 made its
  // size zero.
  if (run.service->Data().FindAlbum(bench::HugePhotoAlbum)) PhotoOf(run, bench::HugePhotoAlbum, "huge");
}

// Listing sizes come from the accounts whose names begin with "list", one series per size and
// round-trip time. The worker's "list" mode must return exactly as many rows as the account has
// albums.
void ListPart(Run& run) {
  struct Series {
    int records;
    int rtt;
    std::vector<double> wall, ratio;
  };
  std::vector<int> sizes;
  for (const auto& account : run.service->Data().accounts) {
    if (account.name.rfind("list", 0) == 0) sizes.push_back(static_cast<int>(account.albums.size()));
  }
  run.details << "### 3. Album listing without covers\n\n"
              << "The floor: 1000 ms + 100 ms × records, the paced waits, and three round trips: a new "
                 "connection, the home page, the album-list script.\n\n"
              << "| records | round-trip time | repetitions | median wall | floor | ratio | beyond the floor, per "
                 "record |\n|---|---|---|---|---|---|---|\n";
  for (const int rtt : run.options.rtts) {
    OverLink link(run, rtt);
    std::vector<Series> series;
    // The long listing only on loopback: at 100 ms a record it is long enough.
    for (const int records : sizes) {
      // Listings of 1000 records or more run only at round-trip time 0.
      if (rtt == 0 || records < 1000) series.push_back({records, rtt, {}, {}});
    }
    // Enough rounds for the larger wanted count. Each series stops once it has its own number of
    // samples: 5 for short listings, 3 for long ones with the defaults.
    const int rounds = std::max(run.options.reps, run.options.longReps);
    for (int rep = 0; rep < rounds; ++rep) {
      for (const int which : OrderFor(rep, static_cast<int>(series.size()))) {
        Series& s = series[static_cast<std::size_t>(which)];
        const int wanted = s.records >= 1000 ? run.options.longReps : run.options.reps;
        // A failed listing adds no sample and is not retried beyond the rounds, so a series can
        // end with fewer samples than wanted.
        if (static_cast<int>(s.wall.size()) >= wanted) continue;
        const std::string entry =
            "http://photo.localhost:" + std::to_string(run.linkPort) + "/" + bench::ListingAccount(s.records) + "/";
        const bench::ProcessResult result =
            bench::RunProcess({run.binDir + "/orlio-bench-worker", "list", std::to_string(run.linkPort), entry});
        const bench::Report report = bench::ParseReport(result.output);
        const double wall = bench::ReportNumber(report, "wall_ms");
        const int rows = static_cast<int>(bench::ReportNumber(report, "rows"));
        if (result.exitCode != 0 || rows != s.records) {
          run.problems.push_back("the listing of " + std::to_string(s.records) + " records at " + RttName(rtt) +
                                 " gave " + std::to_string(rows) + " rows");
          continue;
        }
        // The paced waits plus three round trips: 200 records at 50 ms give 1,000 + 20,000 + 150 =
        // 21,150 ms.
        const double floor = 1000.0 + 100.0 * s.records + 3.0 * rtt;
        s.wall.push_back(wall);
        s.ratio.push_back(wall / floor);
        Log("  listing " + std::to_string(s.records) + ", " + RttName(rtt) + ": " + Seconds(wall) + " (floor " +
            Seconds(floor) + ")");
      }
    }
    for (const Series& s : series) {
      if (s.wall.empty()) continue;
      const double floor = 1000.0 + 100.0 * s.records + 3.0 * rtt;
      // The median's excess over the floor, shared out per record: a median of 21,350 ms over that
      // floor gives 1.00 ms per record.
      const double perRecord = (Median(s.wall) - floor) / s.records;
      run.summary << "| Listing " << s.records << " records, no covers, " << RttName(rtt) << " | "
                  << Seconds(Median(s.wall)) << " | floor " << Seconds(floor) << " | " << Format(Median(s.ratio), 3)
                  << " (" << Percent(Median(s.ratio)) << ") |\n";
      run.after["list_" + std::to_string(s.records) + "_" + std::to_string(rtt)] = Format(Median(s.ratio), 3);
      run.details << "| " << s.records << " | " << rtt << " ms | " << s.wall.size() << " | "
                  << Seconds(Median(s.wall)) << " | " << Seconds(floor) << " | " << Format(Median(s.ratio), 3)
                  << " | " << Format(perRecord, 2) << " ms |\n";
    }
  }
  run.details << "\n";
}

// A photo refused twice in a passing way (503), then delivered: the program
// waits 1 s and 2 s and asks again. What it costs beyond those waits, set
// against the same download with no refusal.
void RetryPart(Run& run) {
  const album_service::Album& album = AlbumOf(run, bench::RetryAlbum);
  const std::string photoTarget = "/" + album.photos.front().path;
  // The program's two waits between attempts, 1 s and then 2 s, in milliseconds.
  const double waits = 1000.0 + 2000.0;
  run.details << "### 6. A photo refused twice (503), then delivered\n\n"
              << "The program waits 1 s, then 2 s, between its attempts. Beyond those waits, each refused attempt "
                 "can cost no less than its round trip.\n\n"
              << "| round-trip time | repetitions | clean download | with two refusals | beyond the waits | per "
                 "refused attempt | ÷ one round trip |\n|---|---|---|---|---|---|---|\n";
  for (const int rtt : run.options.rtts) {
    if (rtt == 0) continue;  // with no round trip there is nothing to set it against
    OverLink link(run, rtt);
    Log("a photo refused twice, " + RttName(rtt));
    std::vector<double> clean, refused, beyond, cleanConnections, refusedConnections;
    for (int rep = 0; rep < run.options.reps; ++rep) {
      ProgramDownload c, r;
      for (const int which : OrderFor(rep, 2)) {
        // Read before each run, so the difference is the number of connections that run opened
        // through the link.
        const int before = link.Connections();
        if (which == 0) {
          c = RunProgramDownload(run, bench::RetryAlbum, "retry");
          cleanConnections.push_back(link.Connections() - before);
        }
        if (which == 1) {
          // The next two requests for that photo on the image host get 503. The faults are cleared
          // right after, so the clean run sees none whichever of the two goes first.
          run.service->AddFault(album_service::Fault::At("img1.localhost", photoTarget).WithStatus(503).ForNext(2));
          r = RunProgramDownload(run, bench::RetryAlbum, "retry");
          run.service->ClearFaults();
          refusedConnections.push_back(link.Connections() - before);
        }
      }
      if (c.wallMs < 0 || r.wallMs < 0) continue;
      clean.push_back(c.wallMs);
      refused.push_back(r.wallMs);
      // What the refusals cost beyond the waits: clean 1,200 ms and refused 4,310 ms give 4,310 −
      // 1,200 − 3,000 = 110 ms.
      beyond.push_back(r.wallMs - c.wallMs - waits);
    }
    if (beyond.empty()) continue;
    // Two refused attempts share the excess: 110 ms gives 55 ms each, which over a 50 ms round
    // trip is 1.100.
    const double perAttempt = Median(beyond) / 2.0;
    run.summary << "| A photo refused twice (503), then delivered, " << RttName(rtt)
                << ": time beyond the 1 s + 2 s waits, per refused attempt | " << Format(perAttempt, 1)
                << " ms | one round trip " << rtt << " ms | " << Format(perAttempt / rtt, 3) << " |\n";
    run.details << "| " << rtt << " ms | " << beyond.size() << " | " << Format(Median(clean), 0) << " ms ("
                << Format(Median(cleanConnections), 0) << " connections) | " << Format(Median(refused), 0) << " ms ("
                << Format(Median(refusedConnections), 0) << " connections) | " << Format(Median(beyond), 1)
                << " ms | " << Format(perAttempt, 1) << " ms | " << Format(perAttempt / rtt, 3) << " |\n";
  }
  run.details << "\n";
}

// A run cut off with most of an album saved, done again with "跳过已下载":
// against downloading only the photos it lacks.
void ResumePart(Run& run) {
  const album_service::Album& album = AlbumOf(run, bench::ResumeAlbum);
  const album_service::Album& missing = AlbumOf(run, bench::MissingAlbum);
  const int lacking = static_cast<int>(missing.photos.size());
  // The missing album's size is the number of photos the resume run should still fetch; the rest
  // of the resume album counts as saved.
  const int saved = static_cast<int>(album.photos.size()) - lacking;
  run.details << "### 7. Resuming: " << album.photos.size() << " photos of which " << saved
              << " are saved, with \"跳过已下载\"\n\n"
              << "| round-trip time | repetitions | the resumed run | downloading only the " << lacking
              << " photos | ratio |\n|---|---|---|---|---|\n";
  for (const int rtt : run.options.rtts) {
    OverLink link(run, rtt);
    Log("resuming " + std::to_string(album.photos.size()) + " photos, " + std::to_string(saved) + " saved, " +
        RttName(rtt));
    // The earlier run's photos and index, as the program leaves them.
    const auto earlierRun = [&](const std::string& root) {
      // The folder name joins "resume" with the album's count, the same name passed to
      // RunProgramDownload below.
      const fs::path folder = fs::path(root) / bench::BenchAccount / ("resume" + album.count);
      fs::create_directories(folder);
      std::ofstream index(folder / ".orlio-index.tsv", std::ios::binary);
      index << "#album\t1\n";
      for (std::size_t i = 0; i < album.photos.size(); ++i) {
        if (bench::MissingFromResume(run.plan, static_cast<int>(i) + 1)) continue;
        const std::string file = std::to_string(i + 1) + "_1.jpg";
        std::ofstream(folder / file, std::ios::binary) << album.photos[i].bytes;
        index << "http://img1.localhost:" << run.linkPort << "/" << album.photos[i].path << "\t" << file << "\t"
              << album.photos[i].bytes.size() << "\n";
      }
    };
    std::vector<double> resumed, only, ratio;
    for (int rep = 0; rep < run.options.reps; ++rep) {
      ProgramDownload r, o;
      for (const int which : OrderFor(rep, 2)) {
        // The resumed run is given "skip" and must save exactly the lacking photos.
        if (which == 0) r = RunProgramDownload(run, bench::ResumeAlbum, "resume", earlierRun, true, lacking);
        // The comparison run downloads the album of lacking photos with nothing prepared and no
        // skip.
        if (which == 1) o = RunProgramDownload(run, bench::MissingAlbum, "missing", {}, false, lacking);
      }
      if (r.wallMs < 0 || o.wallMs < 0) continue;
      resumed.push_back(r.wallMs);
      only.push_back(o.wallMs);
      // For example, 1.5 s resumed against 1.2 s for the lacking photos alone gives 1.25.
      ratio.push_back(r.wallMs / o.wallMs);
    }
    if (ratio.empty()) continue;
    run.summary << "| Resuming " << album.photos.size() << " photos of which " << saved << " are saved, "
                << RttName(rtt) << " | " << Seconds(Median(resumed)) << " | downloading only the " << lacking
                << ": " << Seconds(Median(only)) << " | " << Format(Median(ratio), 3) << " ("
                << Percent(Median(ratio)) << ") |\n";
    run.details << "| " << rtt << " ms | " << ratio.size() << " | " << Seconds(Median(resumed)) << " | "
                << Seconds(Median(only)) << " | " << Format(Median(ratio), 3) << " |\n";
  }
  run.details << "\n";
}

// Runs orlio-bench-text and reads one figure per scan and size, keyed by the scan's prefix and the
// size, such as "middle_ns_per_value_1000". A failed child is a problem and adds no rows.
void TextPart(Run& run) {
  Log("text scans (Google Benchmark)");
  std::vector<std::string> args = {run.binDir + "/orlio-bench-text", "--reps", std::to_string(run.options.reps)};
  if (run.options.smoke) args.push_back("--smoke");
  const bench::ProcessResult result = bench::RunProcess(args);
  if (result.exitCode != 0) {
    run.problems.push_back("the text benchmarks did not finish");
    return;
  }
  const bench::Report report = bench::ParseReport(result.output);
  struct Scan {
    std::string title, key, unit;
    std::vector<int> sizes;
  };
  const std::vector<Scan> scans = {
      {"GetAllMiddleTexts over a photo list", "middle_ns_per_value_", "value", {1000, 10000, 100000}},
      {"FindAlbumRecords over an album-list script", "records_ns_per_record_", "record",
       {100, 1000, 10000}},
      {"The photo index of a run that skips saved photos (read, and asked for every photo)", "index_ns_per_photo_",
       "photo", {1000, 10000}},
  };
  run.details << "### 4. Text scans: time per value and its growth (medians, repetitions: " << run.options.reps
              << ", the sizes interleaved at random)\n\n"
              << "| scan | size | per value | growth over the size 10× smaller |\n|---|---|---|---|\n";
  for (const Scan& scan : scans) {
    double previous = -1;
    double worst = 0;
    // Each step's growth compares with the previous size that gave a figure; a size with none is
    // skipped, and the next step then spans it. worst keeps the largest single step.
    for (const int size : scan.sizes) {
      const double ns = bench::ReportNumber(report, scan.key + std::to_string(size));
      if (ns < 0) continue;
      const std::string growth = previous > 0 ? Format(ns / previous, 2) : "—";
      if (previous > 0) worst = std::max(worst, ns / previous);
      run.details << "| " << scan.title << " | " << size << " | " << Format(ns, 1) << " ns | " << growth << " |\n";
      previous = ns;
    }
    // The summary compares the largest size with the smallest: 12.6 ns at 10,000 against 12.0 ns
    // at 1,000 gives 1.05. When either end has no figure, the scan has no summary row and no after
    // entry.
    const double first = bench::ReportNumber(report, scan.key + std::to_string(scan.sizes.front()));
    const double last = bench::ReportNumber(report, scan.key + std::to_string(scan.sizes.back()));
    if (first > 0 && last > 0) run.after[scan.key] = Format(last, 1) + " ns, growth " + Format(last / first, 2);
    if (first > 0 && last > 0)
      run.summary << "| " << scan.title << ", " << scan.sizes.front() << " → " << scan.sizes.back() << " | "
                  << Format(last, 1) << " ns per " << scan.unit << " | " << Format(first, 1) << " ns at "
                  << scan.sizes.front() << " | growth " << Format(last / first, 2) << " (largest step "
                  << Format(worst, 2) << "; 1.00 is linear) |\n";
  }
  run.details << "\n";
}

// One window on one display platform: "xvfb" (an X server of its own, so
// every repaint is a round trip to another process), "offscreen" (Qt paints
// into memory), or "display" (the session's own).
void GuiOn(Run& run, const std::string& platform) {
  const album_service::Album& album = AlbumOf(run, bench::GuiAlbum);
  const std::string root = run.work + "/gui";
  fs::create_directories(root);
  const int rounds = run.options.smoke ? 1 : run.options.reps;
  // Milliseconds of idle window measured per round; the child raises anything below 100 to 100.
  const std::string idleMs = run.options.smoke ? "300" : "3000";
  const std::string wgetInput = run.work + "/gui-wget.txt";
  {
    std::ofstream list(wgetInput);
    // Numeric address on the link's port; the child adds the Host and Cookie headers to its wget
    // command.
    for (const auto& photo : album.photos)
      list << "http://127.0.0.1:" << run.linkPort << "/" << photo.path << "\n";
  }
  std::vector<std::string> args = {run.binDir + "/orlio-bench-gui",
                                   std::to_string(run.linkPort),
                                   run.cookie,
                                   bench::BenchAccount,
                                   PhotoListAddress(run, bench::GuiAlbum),
                                   album.count,
                                   "gui",
                                   root,
                                   std::to_string(rounds),
                                   idleMs,
                                   wgetInput};
  std::vector<std::string> env = {"QTWEBENGINE_DISABLE_SANDBOX=1",
                                  "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking "
                                  "--disable-component-update --no-first-run"};
  // xvfb-run with -a picks a free display number and starts a 1280×1024, 24-bit screen for the
  // child. "offscreen" only sets Qt's platform; "display" adds neither.
  if (platform == "xvfb") {
    args.insert(args.begin(), {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"});
  } else if (platform == "offscreen") {
    env.push_back("QT_QPA_PLATFORM=offscreen");
  }
  Log("GUI thread during a download of " + album.count + " photos of ~" +
      Mb(static_cast<double>(AlbumBytes(album)) / static_cast<double>(album.photos.size())) + " (" + platform + ")");
  const bench::ProcessResult result = bench::RunProcess(args, env);
  bench::RemoveTree(root);
  const bench::Report report = bench::ParseReport(result.output);
  std::vector<double> idle, peer, peerP99, peerWall, busy, busyP99, wall, worstAt, toPeer, settled;
  std::ostringstream perRound;
  for (int k = 1; k <= rounds; ++k) {
    const std::string n = std::to_string(k);
    const double i = bench::ReportNumber(report, "idle_max_late_ms_" + n);
    const double b = bench::ReportNumber(report, "download_max_late_ms_" + n);
    const double w = bench::ReportNumber(report, "peer_max_late_ms_" + n);
    // A round that lacks any of its three longest stalls is left out of every series, so the
    // medians stay paired by round.
    if (i < 0 || b < 0 || w < 0) continue;
    idle.push_back(i);
    busy.push_back(b);
    peer.push_back(w);
    peerP99.push_back(bench::ReportNumber(report, "peer_p99_late_ms_" + n));
    peerWall.push_back(bench::ReportNumber(report, "peer_wall_ms_" + n));
    // The 0.1 ms floor keeps the ratio finite when wget's longest stall was zero: 12 ms against 0
    // gives 120.
    toPeer.push_back(b / std::max(w, 0.1));
    busyP99.push_back(bench::ReportNumber(report, "download_p99_late_ms_" + n));
    worstAt.push_back(bench::ReportNumber(report, "download_max_at_ms_" + n));
    settled.push_back(bench::ReportNumber(report, "download_settled_max_ms_" + n));
    wall.push_back(bench::ReportNumber(report, "download_wall_ms_" + n));
    perRound << "| " << k << " | " << Format(i, 1) << " ms | " << Format(w, 1) << " ms ("
             << Format(bench::ReportNumber(report, "peer_max_running_ms_" + n), 1) << " / "
             << Format(bench::ReportNumber(report, "peer_max_queued_ms_" + n), 1) << ") | " << Format(b, 1)
             << " ms (" << Format(bench::ReportNumber(report, "download_max_running_ms_" + n), 1) << " / "
             << Format(bench::ReportNumber(report, "download_max_queued_ms_" + n), 1) << ") at "
             << Format(bench::ReportNumber(report, "download_max_at_ms_" + n), 0) << " ms | "
             << Format(bench::ReportNumber(report, "download_settled_max_ms_" + n), 1) << " ms |\n";
    const double files = bench::ReportNumber(report, "download_files_" + n);
    // The child's count of written files is checked per round; a wrong count is logged but the
    // round's timings are kept.
    if (files != static_cast<double>(album.photos.size()))
      run.problems.push_back("the GUI download wrote " + Format(files, 0) + " files");
  }
  // A child that failed, or gave no usable round, makes the whole platform a problem, even if some
  // rounds parsed.
  if (result.exitCode != 0 || busy.empty()) {
    run.problems.push_back("the GUI benchmark did not finish (exit " + std::to_string(result.exitCode) + ")");
    return;
  }
  const double worst = *std::max_element(busy.begin(), busy.end());
  // The pacing alone: 10 photos × 100 ms = 1 s, shown next to the measured wall time.
  const double floor = album.photos.size() * 100.0;
  const std::string each = Mb(static_cast<double>(AlbumBytes(album)) / static_cast<double>(album.photos.size()));
  run.after["gui_" + platform] = Format(Median(busy), 1) + " ms";
  run.summary << "| GUI thread's longest stall during a download (" << album.count << " × " << each << ", "
              << platform << ", " << RttName(run.rtt) << ") | "
              << Format(Median(busy), 1) << " ms (worst " << Format(worst, 1) << "; from 100 ms after the click "
              << Format(Median(settled), 1) << ") | wget fetching the same: "
              << Format(Median(peer), 1) << " ms; idle: " << Format(Median(idle), 1) << " ms | "
              << "program ÷ wget " << Format(Median(toPeer), 2) << "; the line is 50 ms |\n";
  run.details << "### 5. GUI thread during a download (app::MainWindow, " << platform << ", " << RttName(run.rtt)
              << ", rounds: " << busy.size()
              << ")\n\n"
              << "A 5 ms precise timer on the GUI thread records how late each tick fires. Each round measures "
              << idleMs << " ms of the idle window; the window while wget --wait=0.1 fetches the same " << album.count
              << " photos of ~" << each << " (the load the transfer itself puts on the machine); and the whole "
                 "download started with the download button. The two loads take turns at going first.\n\n"
              << "| | median over rounds |\n|---|---|\n"
              << "| longest stall, idle window | " << Format(Median(idle), 1) << " ms |\n"
              << "| longest stall, wget fetching the same photos | " << Format(Median(peer), 1) << " ms |\n"
              << "| longest stall, the program's download | " << Format(Median(busy), 1)
              << " ms (worst of all rounds " << Format(worst, 1) << " ms) |\n"
              << "| program ÷ wget, longest stall (median of the paired ratios) | " << Format(Median(toPeer), 2)
              << " |\n"
              << "| 99th percentile lateness: wget / the program | " << Format(Median(peerP99), 1) << " ms / "
              << Format(Median(busyP99), 1) << " ms |\n"
              << "| when the program's longest stall began, after the button's click | "
              << Format(Median(worstAt), 0) << " ms |\n"
              << "| longest stall from 100 ms after the click on (the click's own handling and first repaint left "
                 "out) | "
              << Format(Median(settled), 1) << " ms (worst " << Format(*std::max_element(settled.begin(), settled.end()), 1)
              << " ms) |\n"
              << "| download wall time in the window | " << Seconds(Median(wall)) << " (" << album.count
              << " × 100 ms = " << Seconds(floor) << "; wget " << Seconds(Median(peerWall)) << ") |\n\n"
              << "Each round's longest stall, and how the GUI thread spent that tick's interval, from its "
                 "scheduler account: running on a CPU / waiting in the run queue for one (the rest it was "
                 "blocked).\n\n"
              << "| round | idle | wget fetching (running / queued) | the program's download (running / queued) at "
                 "ms after the click | the download from 100 ms after the click |\n|---|---|---|---|---|\n"
              << perRound.str() << "\n";
}

// A command run under GNU time: its wall time, CPU time (user + system) and
// peak resident memory are its own.
struct Measured {
  // Stays -1 when GNU time's figures could not be read; CommandLinePart counts that as a failed
  // run.
  double wallMs = -1;
  double cpuMs = 0;
  double peakMb = 0;
  int exitCode = -1;
};

// Prefixes the command with GNU time, whose format writes elapsed seconds, user and system CPU
// seconds and peak resident KiB to one file. The file is overwritten on each call. The wall time
// comes from RunProcess's own clock, and the CPU and peak come from that file.
Measured RunMeasured(Run& run, const std::vector<std::string>& command, const std::vector<std::string>& env = {}) {
  const std::string figures = run.work + "/time.txt";
  std::vector<std::string> args = {"/usr/bin/time", "-q", "-f", "%e %U %S %M", "-o", figures};
  args.insert(args.end(), command.begin(), command.end());
  const bench::ProcessResult result = bench::RunProcess(args, env, true);
  Measured measured;
  measured.exitCode = result.exitCode;
  std::ifstream in(figures);
  double elapsed = 0, user = 0, system = 0, peakKb = 0;
  if (!(in >> elapsed >> user >> system >> peakKb)) return measured;
  measured.wallMs = result.wallMs;
  measured.cpuMs = (user + system) * 1000.0;
  // GNU time reports KiB, so 102,400 gives 100 MiB.
  measured.peakMb = peakKb / 1024.0;
  return measured;
}

// orlio get on the album of many photos, against gallery-dl fetching the
// same photo addresses from a file with the same pause, and the start-up of
// orlio --help.
void CommandLinePart(Run& run) {
  if (!bench::HaveProgram("gallery-dl") || !bench::HaveProgram("/usr/bin/time")) {
    run.problems.push_back("gallery-dl or GNU time is not installed (scripts/install-packages)");
    return;
  }
  const album_service::Album& album = AlbumOf(run, bench::ManyPhotosAlbum);
  const int photos = static_cast<int>(album.photos.size());
  const std::string cookies = run.work + "/cookies.txt";
  {
    // The sign-in as the window exports it.
    std::ofstream file(cookies);
    // Splits at the first '=': "sid=abc" gives name "sid" and value "abc".
    const std::string name = run.cookie.substr(0, run.cookie.find('='));
    file << "photo.localhost\tFALSE\t/\tFALSE\t0\t" << name << "\t" << run.cookie.substr(name.size() + 1) << "\n";
  }
  std::vector<double> startup;
  // At least three start-up samples, even when --reps is lower.
  for (int rep = 0; rep < std::max(3, run.options.reps); ++rep) {
    const Measured help = RunMeasured(run, {std::string(ORLIO_DEMO_CLI), "--help"});
    if (help.exitCode == 0) startup.push_back(help.wallMs);
  }
  std::ostringstream rows;
  for (const int rtt : run.options.rtts) {
    OverLink link(run, rtt);
    const std::string port = std::to_string(run.linkPort);
    // The same photo addresses as the other peers, by numeric address; the Host header below names
    // the image host.
    const std::string input = run.work + "/gallery-dl.txt";
    {
      std::ofstream list(input);
      for (const auto& photo : album.photos) list << "http://127.0.0.1:" << port << "/" << photo.path << "\n";
    }
    Log("command line: orlio get and gallery-dl, " + std::to_string(photos) + " photos, " + RttName(rtt));
    std::vector<double> wall, cpu, peak, peerWall, peerCpu, peerPeak;
    for (int rep = 0; rep < run.options.reps; ++rep) {
      for (const int which : OrderFor(rep, 2)) {
        const std::string dir = run.work + (which == 0 ? "/orlio" : "/gallery-dl");
        bench::RemoveTree(dir);
        Measured m;
        int files = 0;
        if (which == 0) {
          // orlio lists the account's albums first and then downloads only the chosen album.
          // ORLIO_DEMO_PORT tells it the link's port, and its files land under the account's
          // folder and "many" plus the count.
          m = RunMeasured(run, {std::string(ORLIO_DEMO_CLI), "get", "http://photo.localhost:" + port + "/" +
                                    bench::BenchAccount + "/", "-C", cookies, "-d", dir, "--album",
                                    std::to_string(bench::ManyPhotosAlbum), "--progress", "none", "-q"},
                          {"ORLIO_DEMO_PORT=" + port});
          files = bench::CountFiles(dir + "/" + bench::BenchAccount + "/many" + album.count).files;
        } else {
          m = RunMeasured(run, {"gallery-dl", "-q", "--sleep", "0.1", "-D", dir, "-o",
                                "headers={\"Host\": \"img1.localhost:" + port + "\", \"Cookie\": \"" + run.cookie +
                                    "\"}", "-i", input});
          files = bench::CountFiles(dir).files;
        }
        bench::RemoveTree(dir);
        // A failed run drops only its own sample, so orlio's and gallery-dl's series can differ in
        // length; the ratios below are of medians, not paired.
        if (m.exitCode != 0 || m.wallMs < 0 || files != photos) {
          run.problems.push_back(std::string(which == 0 ? "orlio get" : "gallery-dl") + " saved " +
                                 std::to_string(files) + " photos (exit " + std::to_string(m.exitCode) + ")");
          continue;
        }
        (which == 0 ? wall : peerWall).push_back(m.wallMs);
        (which == 0 ? cpu : peerCpu).push_back(m.cpuMs);
        (which == 0 ? peak : peerPeak).push_back(m.peakMb);
      }
    }
    if (wall.empty() || peerWall.empty()) continue;
    const std::string name = "orlio get, " + std::to_string(photos) + " photos, " + RttName(rtt);
    const double wallRatio = Median(wall) / Median(peerWall);
    // The denominators are floored at 1 ms of CPU and 0.1 MiB of memory so a tiny peer figure
    // cannot blow the ratio up.
    const double cpuRatio = Median(cpu) / std::max(1.0, Median(peerCpu));
    const double peakRatio = Median(peak) / std::max(0.1, Median(peerPeak));
    run.summary << "| " << name << ": wall time | " << Seconds(Median(wall)) << " | gallery-dl --sleep 0.1 "
                << Seconds(Median(peerWall)) << " | " << Format(wallRatio, 3) << " (goal ≤ 1.00) |\n"
                << "| " << name << ": CPU time | " << Format(Median(cpu), 0) << " ms | gallery-dl "
                << Format(Median(peerCpu), 0) << " ms | " << Format(cpuRatio, 3) << " (goal ≤ 0.25) |\n"
                << "| " << name << ": peak memory | " << Format(Median(peak), 1) << " MiB | gallery-dl "
                << Format(Median(peerPeak), 1) << " MiB | " << Format(peakRatio, 3) << " (goal ≤ 0.25) |\n";
    rows << "| " << RttName(rtt) << " | " << Seconds(Median(wall)) << " / " << Seconds(Median(peerWall)) << " | "
         << Format(Median(cpu), 0) << " / " << Format(Median(peerCpu), 0) << " ms | " << Format(Median(peak), 1)
         << " / " << Format(Median(peerPeak), 1) << " MiB | " << wall.size() << " |\n";
  }
  if (!startup.empty()) {
    run.summary << "| orlio --help: start-up | " << Format(Median(startup), 1) << " ms | | |\n";
  }
  run.details << "### The command line against gallery-dl\n\n"
              << "`orlio-demo get URL -C cookies.txt --album ID -q` (the account's listing, then the " << photos
              << " photos with the program's 100 ms pause) against `gallery-dl --sleep 0.1 -i FILE` given the same "
                 "photo addresses, each under GNU time, interleaved. orlio's wall time includes listing the "
                 "account (the home page, a paced second, 100 ms per album of the account).\n\n"
              << "| link | wall: orlio / gallery-dl | CPU: orlio / gallery-dl | peak memory: orlio / gallery-dl | "
                 "runs |\n|---|---|---|---|---|\n"
              << rows.str() << "\n";
}

// One long download through the window: what it keeps per photo, from the
// window's resident memory read ten times a second against the photo it shows.
void LongRunPart(Run& run) {
  const album_service::Album& album = AlbumOf(run, bench::LongRunAlbum);
  const std::string root = run.work + "/long";
  fs::create_directories(root);
  std::vector<std::string> args = {run.binDir + "/orlio-bench-gui", "long", std::to_string(run.service->Port()),
                                   run.cookie, bench::BenchAccount, PhotoListAddress(run, bench::LongRunAlbum),
                                   album.count, "long", root};
  std::vector<std::string> env = {"QTWEBENGINE_DISABLE_SANDBOX=1", "QT_QPA_PLATFORM=offscreen",
                                  "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking "
                                  "--disable-component-update --no-first-run"};
  const std::string each =
      Format(static_cast<double>(AlbumBytes(album)) / static_cast<double>(album.photos.size()) / 1000.0, 1) + " KB";
  Log("a long run through the window: " + album.count + " photos of ~" + each);
  const bench::ProcessResult result = bench::RunProcess(args, env);
  // Counted after the child exits and before the root is removed; the folder name joins "long"
  // with the album's count, as passed to the child.
  const bench::FolderContents written = bench::CountFiles(root + "/" + bench::BenchAccount + "/long" + album.count);
  bench::RemoveTree(root);
  const bench::Report report = bench::ParseReport(result.output);
  const double growth = bench::ReportNumber(report, "long_growth_kb_per_1000");
  // A growth of -1 is taken as the child having given no figure.
  if (result.exitCode != 0 || growth == -1) {
    run.problems.push_back("the long run through the window did not finish (exit " +
                           std::to_string(result.exitCode) + ")");
    return;
  }
  if (written.files != static_cast<int>(album.photos.size()))
    run.problems.push_back("the long run wrote " + Format(written.files, 0) + " files");
  run.after["long_growth"] = Format(growth, 0) + " KB";
  run.summary << "| window's memory growth over a long run (" << album.count << " photos, offscreen) | "
              << Format(growth, 0) << " KB per 1,000 photos | goal: under 100 KB |\n";
  run.details << "### Memory over a long run through the window\n\n"
              << "One download of " << album.count << " photos of ~" << each << " in app::MainWindow (offscreen), its resident memory read ten times a second with the photo the "
                 "window shows.\n\n| | |\n|---|---|\n"
              << "| resident before the click | " << Format(bench::ReportNumber(report, "long_rss_before_kb") / 1024, 1)
              << " MB |\n| at photo " << Format(bench::ReportNumber(report, "long_rss_from_photo"), 0) << " | "
              << Format(bench::ReportNumber(report, "long_rss_from_kb") / 1024, 1) << " MB |\n| at photo "
              << Format(bench::ReportNumber(report, "long_rss_last_photo"), 0) << " | "
              << Format(bench::ReportNumber(report, "long_rss_last_kb") / 1024, 1) << " MB |\n"
              << "| growth per 1,000 photos between the two | " << Format(growth, 0) << " KB |\n"
              << "| wall time | " << Seconds(bench::ReportNumber(report, "long_wall_ms")) << " |\n\n";
}

// An explicit --gui-platform runs alone. Otherwise the session's display is used when DISPLAY is
// set and non-empty, or else xvfb when xvfb-run is installed; offscreen is added in both cases.
// With the defaults and no display, that is xvfb and offscreen.
void GuiPart(Run& run) {
  std::vector<std::string> platforms;
  if (!run.options.guiPlatform.empty()) {
    platforms = {run.options.guiPlatform};
  } else {
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    if (display) platforms.push_back("display");
    else if (bench::HaveProgram("xvfb-run")) platforms.push_back("xvfb");
    platforms.push_back("offscreen");
  }
  // Over the slowest link asked for: a window waiting on the network must
  // not stall either.
  OverLink link(run, *std::max_element(run.options.rtts.begin(), run.options.rtts.end()));
  for (const std::string& platform : platforms) GuiOn(run, platform);
}

// The figures this round set out to move: as the report of 2026-12-11 gave
// them (before the one transfer engine, the linear record scan and the
// index), and as this run gives them.
std::string WhatChanged(const Run& run) {
  struct Row {
    const char* what;
    const char* before;
    std::string key;
  };
  const Row rows[] = {
      {"One photo of 50 MB: throughput ÷ curl's", "0.648", "photo_rate_large"},
      {"One photo of 50 MB: peak resident memory", "62.3 MiB (1.31 × the photo)", "photo_peak_large"},
      {"One photo of 500 MB: throughput ÷ curl's", "not measured", "photo_rate_huge"},
      {"One photo of 500 MB: peak resident memory", "not measured (the whole photo was held)", "photo_peak_huge"},
      {"Album download, 200 photos, RTT 0 ms: ÷ floor", "1.012", "download_floor_0"},
      {"Album download, 200 photos, RTT 0 ms: ÷ wget", "1.005", "download_wget_0"},
      {"Album download, 200 photos, RTT 50 ms: ÷ floor", "not measured (loopback only)", "download_floor_50"},
      {"Album download, 200 photos, RTT 50 ms: ÷ wget", "not measured (loopback only)", "download_wget_50"},
      {"Listing 200 records, RTT 0 ms: ÷ floor", "1.004", "list_200_0"},
      {"Listing 200 records, RTT 50 ms: ÷ floor", "not measured (loopback only)", "list_200_50"},
      {"Album records, per record at 10000 (scan)", "9772.0 ns, growth 1.02 (regular expression)",
       "records_ns_per_record_"},
      {"GUI thread's longest stall during a download (xvfb)", "9.7 ms (loopback)", "gui_xvfb"},
  };
  std::ostringstream out;
  out << "## What changed\n\n"
      << "This round put every transfer on one engine that streams photos to their files, replaced the "
         "regular-expression record scan with a linear one, and added the photo index that lets a run skip what "
         "is saved; the benchmarks now also run over a link with a round-trip time. Before: the report of "
         "2026-12-11 (loopback only).\n\n"
      << "| figure | before | after |\n|---|---|---|\n";
  for (const Row& row : rows) {
    const auto found = run.after.find(row.key);
    out << "| " << row.what << " | " << row.before << " | "
        << (found == run.after.end() ? std::string("not measured in this run") : found->second) << " |\n";
  }
  out << "\n";
  return out.str();
}

// Writes the report in a fixed order: heading and machine (load average before and after), the
// Summary table, any problems, What changed, Details, then the notes file copied verbatim. Without
// --out, it goes to standard output.
void WriteReport(Run& run, const bench::Machine& before, const bench::Machine& after, const std::string& started) {
  std::ostringstream doc;
  doc << "# Benchmarks\n\n"
      << "Written by `scripts/bench`" << (run.options.smoke ? " (smoke mode: tiny sizes, figures meaningless)" : "")
      << " on " << started << ".\n\n"
      << "Machine: " << before.cpu << ", " << before.cores << " cores, " << Format(before.memoryGiB, 1)
      << " GiB memory, " << before.kernel << ". Load average at the start " << before.loadAverage
      << ", at the end " << after.loadAverage << ". Photo files written under " << run.scratchBase << ".\n\n"
      << "Every figure is measured side by side within this one run: the compared runs are interleaved, "
         "repeated, and the medians reported. Ratios above 1 mean the program takes longer (or, for memory, "
         "holds more) than its reference.\n\n"
      << "## Summary\n\n"
      << "| benchmark | program | reference | ratio |\n|---|---|---|---|\n"
      << run.summary.str() << "\n";
  if (!run.problems.empty()) {
    doc << "Problems seen during the run (the figures they touch are left out):\n\n";
    for (const std::string& problem : run.problems) doc << "- " << problem << "\n";
    doc << "\n";
  }
  doc << WhatChanged(run);
  doc << "## Details\n\n" << run.details.str();
  if (!run.options.notes.empty()) {
    std::ifstream notes(run.options.notes);
    if (notes) doc << notes.rdbuf();
  }
  if (run.options.out.empty()) {
    std::cout << doc.str();
    return;
  }
  std::ofstream out(run.options.out);
  out << doc.str();
  Log("report written to " + run.options.out);
}

// Each value-taking option consumes the next argument. A missing value reads as "", so "--reps" at
// the end becomes atoi("") = 0, raised to 1; "--only" at the end empties the parts; "--rtt 50,x"
// gives 50 and 0. An unknown argument prints the usage and returns false, and main exits with 2.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--smoke") {
      options.smoke = true;
    } else if (arg == "--reps") {
      options.reps = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--long-reps") {
      options.longReps = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--only") {
      options.parts.clear();
      std::istringstream list(value());
      std::string part;
      while (std::getline(list, part, ',')) options.parts.insert(part);
    } else if (arg == "--out") {
      options.out = value();
    } else if (arg == "--notes") {
      options.notes = value();
    } else if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--gui-platform") {
      options.guiPlatform = value();
    } else if (arg == "--large-mb") {
      options.largePhotoMb = static_cast<std::size_t>(std::max(1, std::atoi(value().c_str())));
    } else if (arg == "--huge-mb") {
      options.hugePhotoMb = std::max(0, std::atoi(value().c_str()));
    } else if (arg == "--rtt") {
      options.rtts.clear();
      std::istringstream list(value());
      std::string ms;
      while (std::getline(list, ms, ',')) options.rtts.push_back(std::max(0, std::atoi(ms.c_str())));
      if (options.rtts.empty()) options.rtts = {0};
    } else {
      std::cerr << "usage: " << argv[0]
                << " [--smoke] [--reps N] [--long-reps N] [--only link,download,photo,list,retry,resume,text,gui,longrun,cli]"
                   " [--out FILE] [--notes FILE] [--gui-platform xvfb|offscreen] [--rtt MS,...] [--large-mb N]"
                   " [--huge-mb N] [--serve]\n";
      return false;
    }
  }
  // Applied after every argument has been read, so --smoke overrides --reps and --long-reps
  // wherever they stand.
  if (options.smoke) {
    options.reps = 1;
    options.longReps = 1;
  }
  return true;
}

} // namespace

// Parses options, describes the machine, makes the scratch folder, checks for curl and wget, then
// generates the data and starts the service. It signs in once, then runs the chosen parts in a
// fixed order and writes the report. The machine is described again after the parts, for the load
// average at the end.
int main(int argc, char** argv) {
  Run run;
  if (!ParseOptions(argc, argv, run.options)) return 2;
  const bench::Machine before = bench::DescribeMachine();
  const std::string started = bench::NowText();
  run.binDir = bench::ExecutableDirectory();
  run.scratchBase = bench::ScratchBase();
  run.work = bench::MakeTempDirectory("orlio-bench", run.scratchBase);
  if (run.work.empty()) {
    std::cerr << "orlio-bench: no scratch folder\n";
    return 1;
  }
  // Checked before the photos are generated, which can take long when the huge photo is hundreds
  // of megabytes.
  for (const char* tool : {"curl", "wget"}) {
    if (!bench::HaveProgram(tool)) {
      std::cerr << "orlio-bench: " << tool << " is not installed (scripts/install-packages)\n";
      return 1;
    }
  }

  bench::DataPlan& plan = run.plan;
  // Smoke sizes keep every part short; the figures are not meant to be read, as the report's
  // heading says.
  if (run.options.smoke) {
    plan.manyPhotos = 3;
    plan.manyPhotoBytes = 20 * 1000;
    plan.largePhotoBytes = 1000 * 1000;
    plan.hugePhotoBytes = 2 * 1000 * 1000;
    plan.guiPhotos = 2;
    plan.guiPhotoBytes = 500 * 1000;
    plan.resumePhotos = 20;
    plan.resumeMissing = 2;
    plan.longRunPhotos = 20;
    plan.listings = {3};
  }
  // The size options are applied after the smoke sizes, so they override them.
  if (run.options.largePhotoMb > 0) plan.largePhotoBytes = run.options.largePhotoMb * 1000 * 1000;
  if (run.options.hugePhotoMb >= 0) plan.hugePhotoBytes = static_cast<std::size_t>(run.options.hugePhotoMb) * 1000 * 1000;
  Log("generating the photos");
  const bench::Clock::time_point generating = bench::Clock::now();
  album_service::AlbumService service(bench::MakeBenchData(plan));
  Log("  done in " + Seconds(bench::MillisecondsSince(generating)));
  // As a real server keeps an idle connection (nginx: 75 s), longer than the
  // program's waits between attempts.
  service.SetKeepAliveSeconds(10);
  // A start result of zero or below means the service is not listening.
  if (service.Start() <= 0) {
    std::cerr << "orlio-bench: the stand-in service could not listen\n";
    return 1;
  }
  run.service = &service;
  run.linkPort = service.Port();
  // Signed in once; every part and child reuses this cookie.
  run.cookie = service.SignIn(bench::BenchUser).info;
  // Prints the port, the cookie and each album's photo list address and count, then sleeps until
  // the process is killed. No part runs and no report is written.
  if (run.options.serve) {
    // The data stays up for a profiler run of the workers by hand.
    std::cout << "port " << service.Port() << "\ncookie " << run.cookie << "\n";
    for (const std::int64_t id : {bench::ManyPhotosAlbum, bench::LargePhotoAlbum, bench::GuiAlbum})
      std::cout << "album " << id << " " << PhotoListAddress(run, id) << " " << AlbumOf(run, id).count << "\n";
    std::cout.flush();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }

  // Parts run in this order whatever the order given to --only.
  const std::vector<std::pair<std::string, std::function<void(Run&)>>> parts = {
      {"link", LinkPart},     {"download", DownloadPart}, {"photo", PhotoPart}, {"list", ListPart},
      {"retry", RetryPart},   {"resume", ResumePart},     {"text", TextPart},   {"gui", GuiPart},
      {"longrun", LongRunPart}, {"cli", CommandLinePart}};
  for (const auto& [name, body] : parts) {
    if (!run.options.parts.count(name)) continue;
    const bench::Clock::time_point start = bench::Clock::now();
    body(run);
    // The request log would only grow; nothing reads it here.
    service.ClearRequests();
    Log(name + " took " + Seconds(bench::MillisecondsSince(start)));
  }
  // The service stops before the report is written; the second machine description then reads the
  // load after all the parts.
  service.Stop();
  bench::RemoveTree(run.work);
  WriteReport(run, before, bench::DescribeMachine(), started);
  for (const std::string& problem : run.problems) Log("problem: " + problem);
  // Exit status 1 when any problem was logged, even if the report was written.
  return run.problems.empty() ? 0 : 1;
}
