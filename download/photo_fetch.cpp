/*
 * Downloads one photo. DownloadPhoto opens a numbered temporary file and streams the GET body into
 * it through PhotoSink, which feeds every chunk to a PhotoCheck and a content hash as it writes.
 * It then judges the transfer, the status and the body, and only after that does NamePhoto give
 * the file its final name. RequestWithSession is the GET used for this: it sends the session
 * cookie and hands the cookies the reply sets back to the session.
 */
#include "download/photo_fetch.h"

#include "catalogue/addresses.h"
#include "download/photo_check.h"
#include "download/photo_hash.h"
#include "web/object_request.h"
#include "web/retry.h"
#include "web/text.h"

#include <algorithm>
#include <memory>
#include <string>

namespace download {
namespace {

constexpr int StatusOk = 200;
constexpr int StatusNotFound = 404;

using platform::transfer::Failure;
using Kind = web::Failure::Kind;

// The photo's temporary file, checked as it is written.
class PhotoSink : public platform::transfer::FileSink {
public:
  PhotoSink(const std::filesystem::path& path, const BytesReceived& received)
      : FileSink(path), m_received(received) {}
  // The check and the hash see each chunk before it is written. The callback gets the running
  // total, not the chunk size.
  bool Write(const std::uint8_t* data, std::size_t size) override {
    m_check.Feed(data, size);
    m_hash.Feed(data, size);
    const bool written = FileSink::Write(data, size);
    if (m_received) m_received(Size());
    return written;
  }
  // When the file starts over, the check and the hash start over with it, so neither mixes bytes
  // of two attempts.
  void Restart() override {
    m_check.Restart();
    m_hash = ContentHash();
    FileSink::Restart();
  }
  const PhotoCheck& Check() const { return m_check; }
  std::uint64_t Hash() const { return m_hash.Value(); }

private:
  PhotoCheck m_check;
  ContentHash m_hash;
  // A reference: the caller's callback must outlive the sink.
  const BytesReceived& m_received;
};

// One GET of a photo into sink with the session's cookie. ended: where it
// ended, after any redirects.
web::Attempt FetchInto(const Configuration& config, const Session& session, const Text& address, PhotoSink& sink,
                       Text& ended) {
  platform::HttpRequest object;
  object.SetBodySink(&sink);
  const SessionReply reply = RequestWithSession(config, session, address, &object);
  // When no last address is recorded, the address asked stands for where the request ended.
  ended = object.LastAddress().empty() ? address : object.LastAddress();
  web::Attempt attempt;
  attempt.status = reply.status;
  attempt.failure = object.Failure();
  attempt.retryAfterSeconds = platform::transfer::RetryAfterSeconds(reply.headers);
  return attempt;
}

// Why a body that came whole with 200 is not a photo to keep; None when it is.
Kind CheckBody(PhotoSink& sink) {
  const PhotoCheck& check = sink.Check();
  // The order matters: only a body that passes every check is finished, so a rejected body never
  // reaches Finish.
  if (sink.Size() == 0) return Kind::NoData;
  if (web::LooksLikeWebPage(
          std::string_view(reinterpret_cast<const char*>(check.Head().data()), check.Head().size()))) {
    return Kind::WebPage;
  }
  if (!IsPicture(check.Head())) return Kind::NotPicture;
  if (check.CutShortJpeg()) return Kind::CutShort;
  if (!sink.Finish()) return Kind::TemporaryWrite;
  return Kind::None;
}

} // namespace

// (12, 1) gives ".12_1.part"; the leading dot keeps it apart from finished photo names.
std::string TemporaryPhotoName(int index, int n) {
  return "." + std::to_string(index) + "_" + std::to_string(n) + ".part";
}

bool IsTemporaryPhotoName(std::string_view name) {
  // "." digits "_" digits ".part", and nothing else.
  if (!name.starts_with('.') || !name.ends_with(".part")) return false;
  // Drops the dot and the five bytes of ".part": ".3_0.part" leaves "3_0".
  name = name.substr(1, name.size() - 1 - 5);
  const std::size_t underscore = name.find('_');
  const auto digits = [](std::string_view part) {
    // Each part holds one to ten digits, so "3_0" passes, while "3_" and "3_0_1" fail (the second
    // part of "3_0_1" is "0_1").
    return !part.empty() && part.size() <= 10 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return underscore != std::string_view::npos && digits(name.substr(0, underscore)) &&
         digits(name.substr(underscore + 1));
}

SessionReply RequestWithSession(const Configuration& config, const Session& session, const Text& address,
                                platform::HttpRequest* object) {
  platform::HttpRequest own;
  // Without a caller's object, a local request is used and the body comes back in reply.body.
  if (!object) object = &own;
  SessionReply reply;
  Text cookie = session.Cookie();
  Text received;
  reply.body = web::ObjectRequest(address, 0, {}, &cookie, &received, nullptr, &reply.headers, &reply.status, false,
                                  nullptr, {}, 0, {}, {}, platform::HttpRequest::CredentialsForProxy, object);
  // Cookies are judged by the final address after redirects, not by the one asked.
  session.KeepReplyCookies(config, object->FinalAddress(), received);
  return reply;
}

FetchedPhoto DownloadPhoto(const Configuration& config, const Session& session, const std::filesystem::path& folder,
                           int index, const Text& photo, PhotoNameRandom& random, const BytesReceived& received) {
  FetchedPhoto outcome;
  web::Failure& failure = outcome.failure;
  std::unique_ptr<PhotoSink> sink;
  // Tries up to 100 names: if ".3_0.part" cannot be opened, ".3_1.part" is tried next.
  for (int n = 0; n < 100 && !(sink && sink->Opened()); ++n) {
    sink = std::make_unique<PhotoSink>(folder / TemporaryPhotoName(index, n), received);
  }
  if (!sink->Opened()) {
    failure.kind = Kind::TemporaryFile;
    failure.path = folder;
    return outcome;
  }
  const Text primary = catalogue::PhotoAddress(config, photo);
  const Text fallback = catalogue::PhotoFallbackAddress(config, photo);
  Text asked = primary;
  Text ended;
  web::Attempt last;
  // Each attempt asks the primary address first. A clean 404 sends the same attempt to the
  // fallback. asked records which address the final attempt used, and last receives that attempt.
  failure.attempts = web::WithRetries(
      [&] {
        asked = primary;
        web::Attempt attempt = FetchInto(config, session, primary, *sink, ended);
        // A transfer failure is retried at the primary address, not sent to the fallback.
        if (attempt.failure == Failure::None && attempt.status == StatusNotFound) {
          asked = fallback;
          attempt = FetchInto(config, session, fallback, *sink, ended);
        }
        return attempt;
      },
      &last);
  failure.status = last.status;
  failure.address = asked;
  if (last.failure != Failure::None) {
    // The address that was refused, where a redirect led: the one to look into.
    failure.address = ended;
    failure.kind = Kind::Transfer;
    failure.transfer = last.failure;
    failure.cap = platform::transfer::DefaultBounds().fileCap;
    return outcome;
  }
  // Any status other than 200 is a failure. For example, a 404 from the fallback as well reports
  // the fallback address with 404.
  if (last.status != StatusOk) {
    failure.kind = Kind::Status;
    return outcome;
  }
  // An error page or an empty, foreign or cut-short body is not a photo.
  failure.kind = CheckBody(*sink);
  if (failure.Failed()) return outcome;
  std::filesystem::path tried;
  // When no free name is found, the path tried last is reported.
  outcome.file = NamePhoto(sink->Path(), folder, index, random, tried);
  if (outcome.file.empty()) {
    failure.kind = Kind::NoFreeName;
    failure.path = tried;
    return outcome;
  }
  // The file is marked kept only once the photo has its name; every earlier return leaves the sink
  // unkept.
  sink->Keep();
  outcome.saved = true;
  outcome.size = sink->Size();
  outcome.hash = sink->Hash();
  return outcome;
}

} // namespace download
