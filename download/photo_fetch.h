#pragma once

#include "catalogue/configuration.h"
#include "catalogue/session.h"
#include "download/photo_naming.h"
#include "platform/http_request.h"
#include "web/failure.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace download {

using catalogue::Configuration;
using catalogue::Session;
using platform::ByteBuffer;
using platform::Text;

struct FetchedPhoto {
  bool saved = false;
  std::filesystem::path file;  // where a saved photo lies
  std::uint64_t size = 0;      // and its size in bytes
  std::uint64_t hash = 0;      // and its content hash
  web::Failure failure;
};

// Bytes of the photo received so far, as they arrive.
using BytesReceived = std::function<void(std::uint64_t received)>;

// Fetches photo number index (its address from the photo list) into a
// temporary file in the folder (a dot name no finished photo has) with the
// session's cookie, from the fallback host after a 404, retrying passing
// failures; checks it and only then gives it its photo name. A failure or a
// stop leaves no file.
FetchedPhoto DownloadPhoto(const Configuration& config, const Session& session, const std::filesystem::path& folder,
                           int index, const Text& photo, PhotoNameRandom& random, const BytesReceived& received = {});

// ".3_0.part": the temporary file of photo 3 while it streams in.
std::string TemporaryPhotoName(int index, int n);
bool IsTemporaryPhotoName(std::string_view name);

// A GET with the session's cookie; what the reply sets joins the cookie when
// it comes from the service's own hosts. body is empty when the object was
// given a sink of its own.
struct SessionReply {
  ByteBuffer body;
  int status = 0;
  Text headers;
};
SessionReply RequestWithSession(const Configuration& config, const Session& session, const Text& address,
                                platform::HttpRequest* object = nullptr);

} // namespace download
