#pragma once

#include "catalogue/configuration.h"
#include "catalogue/session.h"
#include "platform/transfer.h"
#include "web/text.h"

#include <string_view>

namespace download {

// Every photo address of a photo list, in order: the text between each
// "ourl:'" and the next "',". A blank entry stays in the list as a photo of
// the album that has no address, so that no photo after it is lost.
web::TextList PhotoAddressesOf(std::string_view photoList);

struct PhotoList {
  web::Text text;  // empty when none came
  int status = 0;  // of the last attempt
  // Why the last attempt got no reply, and the address it ended at.
  platform::transfer::Failure failure = platform::transfer::Failure::None;
  web::Text endedAt;
};

// The album's photo list with the session's cookie, asked up to
// PhotoListAttempts times, PhotoListRetryWaitMs apart, until a body comes or
// a failure that another attempt would not mend (a certificate, the proxy's
// login).
inline constexpr int PhotoListAttempts = 10;
inline constexpr int PhotoListRetryWaitMs = 2000;
PhotoList FetchPhotoList(const catalogue::Configuration& config, const catalogue::Session& session,
                         const web::Text& listAddress);

} // namespace download
