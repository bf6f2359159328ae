#pragma once

// The album engine: what a front-end (the window, the command line, a test)
// drives. Values in, values out; what happens on the way comes out as events.
// Text that crosses this interface is UTF-8, addresses and album IDs are as
// the service gave them (ASCII in practice).
//
//   engine::Session session(documentCookie);
//   engine::Listing listing = engine::ListAlbums(config, "http://photo.163.com/someone/", session, {}, events);
//   engine::RunControl control;
//   engine::RunOptions options;
//   options.account = listing.account;
//   options.saveRootForNextAlbum = [] { return std::filesystem::path("albums"); };
//   engine::RunResult result = engine::DownloadRun(config, listing.albums, options, session, control, events);

#include "catalogue/configuration.h"
#include "catalogue/session.h"
#include "web/failure.h"
#include "platform/workers.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using catalogue::Configuration;
using platform::ByteBuffer;
using platform::Text;
using catalogue::Session;
using web::Failure;
using web::FailureWords;

// One album of an account.
struct Album {
  std::string id;
  std::string name;  // UTF-8
  int photoCount = 0;  // as the listing shows it
  std::string photoListAddress;  // empty: the album needs access first
  std::string coverAddress;
  // The name and the count as the service wrote them (GBK): folders are
  // named from these, so that every front-end names an album's folder alike.
  Text servedName;
  Text servedCount;

  bool NeedsAccess() const { return photoListAddress.empty(); }
};

// An album from the service's own texts (GBK).
Album AlbumFromService(const Text& albumId, const Text& name, const Text& countText, const Text& photoListAddress,
                       const Text& coverAddress = {});

// ---- Listing ----------------------------------------------------------------

struct ListingOptions {
  bool covers = false;  // fetch each album's cover
  // An album of the signed-in user's own without a photo-list address: open
  // its album page (OpenAlbumPage) and ask the Album-data call for it.
  bool resolveOwn = false;
};

enum class ListingFailure {
  None,
  BadAddress,       // the address is in neither form
  HomePage,         // the home page could not be had
  NotSignedIn,      // the home page names no album list
  NoAccount,        // the address names no account (a subdomain form without "http://")
  Script,           // the album-list script could not be had
  ScriptIsWebPage,  // a web page came instead of the script
  Unreadable,       // the script has records, none readable
};

struct Listing {
  std::string account;  // UTF-8; empty when the address was not understood
  std::vector<Album> albums;
  ListingFailure failure = ListingFailure::None;
  Failure detail;  // the request that failed, when one did
  bool Failed() const { return failure != ListingFailure::None; }
};

// Called on the listing's own thread.
class ListingEvents {
public:
  virtual ~ListingEvents() = default;
  // A line of the operation log, with its line breaks as the window's log
  // shows it.
  virtual void LogLine(std::string_view /*utf8*/) {}
  // position (from 1) of total albums is being listed.
  virtual void Progress(int /*position*/, int /*total*/) {}
  // cover: the cover picture as fetched; empty when none was asked for or
  // none came.
  virtual void AlbumListed(const Album& /*album*/, const ByteBuffer& /*cover*/) {}
  // An own album's page is to be opened in the browser (resolveOwn).
  virtual void OpenAlbumPage(const std::string& /*address*/) {}
};

// The albums of the account whose home page is accountAddress (either of the
// two forms the service uses). A stop of the calling worker ends it early.
Listing ListAlbums(const Configuration& config, std::string_view accountAddress, const Session& session,
                   const ListingOptions& options, ListingEvents& events);

enum class SignIn { SignedIn, NotSignedIn, Unreachable, BadAddress };

// Whether the session's sign-in still opens the account's home page: the page
// names its album list only to a signed-in user. Asks for that page alone.
SignIn CheckSignIn(const Configuration& config, std::string_view accountAddress, Failure* detail = nullptr);

// The address of an album's page, where its owner or a visitor with its
// password gets access.
std::string AlbumPageAddress(const Configuration& config, std::string_view account, std::string_view albumId);

// The photo-list address of an album through the Album-data call, with the
// shared cookie store's cookies; empty when the service names none (no
// access yet).
std::string ResolveAccess(const Configuration& config, std::string_view albumId);

// The cover of an album: from the primary cover host, from the fallback host
// after a 404; empty when neither gives one.
ByteBuffer FetchCover(const Configuration& config, const std::string& coverAddress);

// ---- Runs ---------------------------------------------------------------------

// Photo numbers within each album ("1-20,35"); empty: every photo.
class PhotoRange {
public:
  // False when the text is not a list of numbers and spans from 1.
  static bool Parse(std::string_view text, PhotoRange& range);
  bool Empty() const { return m_spans.empty(); }
  bool Contains(int photo) const;

private:
  std::vector<std::pair<int, int>> m_spans;
};

struct RunOptions {
  // Asked as each album starts (and once at the end, for the failure list):
  // the window answers from its save box, so a change during a run applies
  // from the next album on.
  std::function<std::filesystem::path()> saveRootForNextAlbum;
  std::string account;  // UTF-8: the account folder's name comes from it
  bool skipSaved = false;
  PhotoRange range;
  int stopAfterSaved = 0;  // end an album after this many saved photos in a row; 0: never
  bool dryRun = false;     // say what would be saved where, write nothing
};

// Pause, continue and stop of a run, from any thread. A pause takes effect at
// the next pause point (inside a transfer or a wait, between photos).
class RunControl {
public:
  void Pause() { m_gate->Pause(); }
  void Continue() { m_gate->Continue(); }
  bool IsPaused() const { return m_gate->IsPaused(); }
  void Stop() {
    m_stop.store(true);
    m_gate->WakeAll();
  }
  bool StopRequested() const { return m_stop.load(); }

  std::shared_ptr<platform::PauseGate> Gate() const { return m_gate; }
  const std::atomic<bool>& StopFlag() const { return m_stop; }

private:
  std::shared_ptr<platform::PauseGate> m_gate = std::make_shared<platform::PauseGate>();
  std::atomic<bool> m_stop{false};
};

enum class PhotoStatus { Saved, Skipped, Failed, Planned };

struct PhotoOutcome {
  PhotoStatus status = PhotoStatus::Failed;
  int index = 0;  // from 1; 0: the album as a whole
  std::string address;
  std::filesystem::path file;  // saved: where it lies; planned: where it would
  std::uint64_t bytes = 0;
  Failure failure;
};

struct AlbumTally {
  std::filesystem::path folder;
  int saved = 0;
  int failed = 0;
  int skipped = 0;
};

struct FailedPhoto {
  std::string album;  // UTF-8
  Text servedAlbum;   // GBK, as the failure list and the log name it
  int index = 0;      // 0: the album's photos could not be listed at all
  std::string address;
  Failure failure;
};

struct RunResult {
  int albums = 0;
  int saved = 0;
  int failed = 0;
  int skipped = 0;
  std::vector<FailedPhoto> failures;
  bool stopped = false;
  bool failureListWritten = true;
  std::filesystem::path accountFolder;  // where the last album's photos went
};

// Called on the run's own thread; a window posts them to its GUI thread.
class RunEvents {
public:
  virtual ~RunEvents() = default;
  virtual void AlbumStarted(const Album& /*album*/, int /*position*/, int /*total*/) {}
  // Photo index (from 1) of photos is about to be fetched or skipped.
  virtual void PhotoStarted(const Album& /*album*/, int /*index*/, int /*photos*/) {}
  virtual void PhotoDone(const Album& /*album*/, const PhotoOutcome& /*outcome*/) {}
  // Bytes of the photo in flight; expected is 0 while unknown.
  virtual void BytesInFlight(std::uint64_t /*received*/, std::uint64_t /*expected*/) {}
  virtual void AlbumFinished(const Album& /*album*/, const AlbumTally& /*tally*/) {}
  // A line of the operation log, with its line breaks as the window's log
  // shows it.
  virtual void LogLine(std::string_view /*utf8*/) {}
};

// Downloads the albums in turn into save root / account / album folder.
// Albums that still need access are passed over. Ends early at a stop; the
// failed photos of the run are added to the account folder's failure list.
RunResult DownloadRun(const Configuration& config, const std::vector<Album>& albums, const RunOptions& options,
                      const Session& session, RunControl& control, RunEvents& events);

// Whether photos can be saved into the account folder: made when missing, a
// file can be made in it, and its disk has room for a photo. Empty when they
// can; otherwise why not (UTF-8), for the front-end to say before a run.
std::string CheckSaveLocation(const std::filesystem::path& accountFolder);

// A run's figures as the window's end message and the command line tell
// them: "共2个相册：保存14张，失败1张，跳过0张".
std::string RunFigures(const RunResult& result);

// The failure list's file name in the account folder (UTF-8).
std::string FailureListName();

} // namespace engine
