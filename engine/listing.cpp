/*
 * Lists an account's albums and checks its sign-in. The account name comes from the typed address,
 * the home page is fetched with retries, the album-list script address is taken from that page,
 * and the script's records become Album values handed to the events one by one. FetchWithRetries
 * and FailureOf carry each request's status, transfer failure and attempt count into a Failure,
 * which WhyItFailed turns into the bracketed part of log lines. A home page without a script
 * address is classed as no account, no reply, a bad status or no sign-in, tested in that order.
 */
#include "engine/engine.h"

#include "catalogue/addresses.h"
#include "catalogue/records.h"
#include "platform/codepage.h"
#include "platform/workers.h"
#include "web/inet_request.h"
#include "web/object_request.h"
#include "web/paced_wait.h"
#include "web/retry.h"

#include <string>
#include <vector>

namespace engine {
namespace {

// The home page is asked for with this header text, "User-Agent:" twice as
// the service has always been sent it.
constexpr std::string_view HomePageHeaders =
    "User-Agent: User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/31.0.1650.64 Safari/537.36\r\n";

constexpr int StatusOk = 200;
constexpr int StatusNotFound = 404;
// A cover is a small picture: far less than a page may be.
constexpr std::uint64_t CoverCap = 16u << 20;

struct Fetched {
  ByteBuffer body;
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
        Text replyHeaders;
        fetched.body = web::InetRequest(address, web::MethodGet, {}, nullptr, nullptr, &headers, &replyHeaders,
                                        false, nullptr, {}, &fetched.failure);
        web::Attempt attempt;
        // The status line's code: "HTTP/1.1 200 OK".
        attempt.status = web::TextToInt(web::GetMiddleText(replyHeaders, " ", " "));
        attempt.failure = fetched.failure;
        attempt.retryAfterSeconds = platform::transfer::RetryAfterSeconds(replyHeaders);
        return attempt;
      },
      &last);
  // Only the last attempt's status is kept; the body and transfer failure, set inside the lambda,
  // are the last attempt's too.
  fetched.status = last.status;
  return fetched;
}

Failure FailureOf(const Fetched& fetched, const Text& address) {
  Failure failure;
  // A transfer failure outranks the status: a request with both is reported as a transfer failure.
  failure.kind = fetched.failure != platform::transfer::Failure::None ? Failure::Kind::Transfer : Failure::Kind::Status;
  failure.transfer = fetched.failure;
  failure.status = fetched.status;
  failure.attempts = fetched.attempts;
  failure.address = address;
  failure.cap = platform::transfer::DefaultBounds().memoryCap;
  return failure;
}

// "（状态码 503，等待超时，共尝试4次）" for a log line.
Text WhyItFailed(const Failure& failure) {
  // Without a whole reply there is no status to name, only the reason.
  std::vector<Text> parts;
  // Example: status 503, failure words and 4 attempts give three parts joined by full-width commas
  // inside full-width brackets; a single attempt adds no count.
  if (failure.status != 0) parts.push_back("状态码 "_gbk + std::to_string(failure.status));
  const Text words = FailureWords(failure);
  if (!words.empty()) parts.push_back(words);
  if (failure.attempts > 1) parts.push_back("共尝试"_gbk + std::to_string(failure.attempts) + "次"_gbk);
  Text why = "（"_gbk;
  for (std::size_t i = 0; i < parts.size(); ++i) why += (i > 0 ? "，"_gbk : Text()) + parts[i];
  return why + "）"_gbk;
}

// The account an address (UTF-8, as typed) names, in either form.
std::optional<Text> AccountOf(const Configuration& config, std::string_view accountAddress) {
  // The typed UTF-8 address is converted to GBK and trimmed before the account is derived; no
  // value means the address is in neither form.
  return catalogue::DeriveAccountName(config, web::TrimSpaces(platform::Utf8ToGbk(accountAddress)));
}

// The text is escaped for the log while still GBK, and only then converted to UTF-8 for the
// events.
void Log(ListingEvents& events, const Text& gbk) { events.LogLine(platform::GbkToUtf8(web::EscapeLogLine(gbk))); }

} // namespace

Album AlbumFromService(const Text& albumId, const Text& name, const Text& countText, const Text& photoListAddress,
                       const Text& coverAddress) {
  Album album;
  album.id = albumId;
  album.name = platform::GbkToUtf8(name);
  // A negative count reads as 0, so photoCount is never below zero.
  album.photoCount = std::max(0, web::TextToInt(countText));
  album.photoListAddress = photoListAddress;
  album.coverAddress = coverAddress;
  album.servedName = name;
  album.servedCount = countText;
  return album;
}

SignIn CheckSignIn(const Configuration& config, std::string_view accountAddress, Failure* detail) {
  const std::optional<Text> account = AccountOf(config, accountAddress);
  if (!account) return SignIn::BadAddress;
  const Text homeAddress = catalogue::AccountHomePageAddress(config, *account);
  const Fetched home = FetchWithRetries(homeAddress, Text(HomePageHeaders));
  // A page naming the album-list script counts as signed in whatever its status; a 200 without one
  // means the page came but the sign-in did not hold.
  if (!catalogue::AlbumListScriptAddress(web::BodyText(home.body)).empty()) return SignIn::SignedIn;
  if (home.status == StatusOk) return SignIn::NotSignedIn;
  if (detail) *detail = FailureOf(home, homeAddress);
  return SignIn::Unreachable;
}

std::string AlbumPageAddress(const Configuration& config, std::string_view account, std::string_view albumId) {
  return catalogue::AlbumPageAddress(config, platform::Utf8ToGbk(account), albumId);
}

std::string ResolveAccess(const Configuration& config, std::string_view albumId) {
  const Text reply = web::FetchText(catalogue::AlbumDataCallAddress(config, albumId));
  return web::GetMiddleText(reply, catalogue::AlbumDataResultLeft, catalogue::AlbumDataResultRight);
}

ByteBuffer FetchCover(const Configuration& config, const std::string& coverAddress) {
  int status = 0;
  ByteBuffer picture;
  web::WithRetries([&] {
    platform::HttpRequest object;
    object.SetBodyLimit(CoverCap);
    Text replyHeaders;
    picture = web::ObjectRequest(coverAddress, web::MethodGet, {}, nullptr, nullptr, nullptr, &replyHeaders, &status,
                                 false, nullptr, {}, 0, {}, {}, platform::HttpRequest::CredentialsForProxy, &object);
    return web::Attempt{status, object.Failure(), platform::transfer::RetryAfterSeconds(replyHeaders)};
  });
  // After a 404 the fallback host's reply is returned with no status check here.
  if (status == StatusNotFound) return web::InetRequest(catalogue::CoverFallbackAddress(config, coverAddress));
  // Any other status but 200, including 0 when no reply came, yields an empty cover.
  if (status != StatusOk) picture.clear();
  return picture;
}

Listing ListAlbums(const Configuration& config, std::string_view accountAddress, const Session& /*session*/,
                   const ListingOptions& options, ListingEvents& events) {
  Listing listing;
  const std::optional<Text> account = AccountOf(config, accountAddress);
  if (!account) {
    listing.failure = ListingFailure::BadAddress;
    return listing;
  }
  listing.account = platform::GbkToUtf8(*account);

  const Text homeAddress = catalogue::AccountHomePageAddress(config, *account);
  const Fetched home = FetchWithRetries(homeAddress, Text(HomePageHeaders));
  // A one-second pause between the home page and the script paces the requests to the service.
  web::PacedWait(1000);
  const Text page = web::BodyText(home.body);

  // Without a sign-in the service answers with a page that asks for one
  // instead of the album list's address; the run would then list nothing
  // without saying why.
  const Text scriptAddress = catalogue::AlbumListScriptAddress(page);
  if (scriptAddress.empty()) {
    listing.detail = FailureOf(home, homeAddress);
    if (account->empty()) {
      // A subdomain address without "http://" names no account: whatever
      // the site's root gave, the address is what to mend, and a signed-in
      // user must not be told to sign in.
      listing.failure = ListingFailure::NoAccount;
      Log(events, "输入的地址中没有账号名：请输入完整的用户主页地址（以 http:// 开头）\r\n"_gbk);
    } else if (page.empty() && home.status == 0) {
      listing.failure = ListingFailure::HomePage;
      const Text why = home.failure == platform::transfer::Failure::None ? Text() : WhyItFailed(listing.detail);
      Log(events, "账号主页获取失败，请检查网络和输入的地址"_gbk + why + "\r\n"_gbk);
    } else if (home.status != StatusOk) {
      listing.failure = ListingFailure::HomePage;
      Log(events, "账号主页获取失败"_gbk + WhyItFailed(listing.detail) + "\r\n"_gbk);
    } else {
      listing.failure = ListingFailure::NotSignedIn;
      // The home page came with status 200, so there is no failed request to report.
      listing.detail = {};
      Log(events, "账号主页中没有相册列表地址：未登录或登录已过期，请先在登录页登录后再获取相册\r\n"_gbk);
    }
  }
  // Without a script address the reply stays empty with status 0, so no records are found and no
  // script failure is reported.
  const Fetched scriptReply = scriptAddress.empty() ? Fetched() : FetchWithRetries(scriptAddress);
  if (!scriptAddress.empty() &&
      (scriptReply.status != StatusOk || scriptReply.failure != platform::transfer::Failure::None)) {
    // A failed script reply still has its body searched for records below.
    listing.failure = ListingFailure::Script;
    listing.detail = FailureOf(scriptReply, scriptAddress);
    Log(events, "相册列表脚本获取失败"_gbk + WhyItFailed(listing.detail) + "\r\n"_gbk);
  }
  const std::string_view script(reinterpret_cast<const char*>(scriptReply.body.data()), scriptReply.body.size());
  const std::vector<catalogue::AlbumRecord> found = catalogue::FindAlbumRecords(script);
  // A 200 script with no records is told apart as a web page, or as "id:" records none of which
  // parse; with neither, the listing is empty without a failure.
  if (found.empty() && scriptReply.status == StatusOk) {
    const Text why = "（状态码 200）"_gbk;
    if (web::LooksLikeWebPage(script)) {
      listing.failure = ListingFailure::ScriptIsWebPage;
      Log(events, "相册列表地址回复的是网页，不是相册列表脚本"_gbk + why + "\r\n"_gbk);
    } else if (web::FindText(script, "id:", 1, true) != -1) {
      listing.failure = ListingFailure::Unreadable;
      Log(events, "相册列表脚本中有相册记录，但一条也读不出"_gbk + why + "\r\n"_gbk);
    }
  }

  const int records = static_cast<int>(found.size());
  // A stop ends the loop early; the albums listed so far are still returned.
  for (int i = 1; i <= records && !platform::StopRequested(); ++i) {
    const catalogue::AlbumRecord& record = found[static_cast<std::size_t>(i - 1)];
    Album album = AlbumFromService(record.albumId, record.name, record.countText, record.photoListAddress,
                                   catalogue::CoverAddress(config, record.coverPath));
    Log(events, "获取相册《"_gbk + record.name + "》---有"_gbk + record.countText + "张照片\r\n"_gbk);
    // The album page is opened in the browser first, then, after a short wait, the address is
    // asked for through the Album-data call; it may still come back empty.
    if (album.photoListAddress.empty() && options.resolveOwn) {
      events.OpenAlbumPage(catalogue::AlbumPageAddress(config, *account, record.albumId));
      web::PacedWait(100);
      album.photoListAddress = ResolveAccess(config, record.albumId);
      // The resolved address is logged as it came, as an empty line when none came.
      Log(events, album.photoListAddress + "\r\n");
    }
    events.Progress(i, records);
    web::PacedWait(100);
    // The cover is fetched only when covers are asked for; otherwise AlbumListed gets an empty
    // buffer.
    const ByteBuffer cover = options.covers ? FetchCover(config, album.coverAddress) : ByteBuffer();
    events.AlbumListed(album, cover);
    listing.albums.push_back(std::move(album));
  }
  return listing;
}

} // namespace engine
