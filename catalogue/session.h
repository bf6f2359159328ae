#pragma once

#include "catalogue/configuration.h"
#include "platform/types.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace catalogue {

// A signed-in session: the process-wide cookie store that the browser (or a
// cookies file) fills, which the listing's requests go with, and the page's
// document cookie, which photo-list and photo requests send and which takes
// up what the service's own hosts set on the way. Copies share one cookie,
// so that what one run takes up serves the next.
class Session {
public:
  Session();
  explicit Session(platform::Text documentCookie);

  platform::Text Cookie() const;
  void SetCookie(const platform::Text& cookie) const;
  // Merges the cookies a reply from address set, when address is one of the
  // service's own hosts; the cookie stays within CookieCap.
  void KeepReplyCookies(const Configuration& config, std::string_view address,
                        const platform::Text& received) const;

  static constexpr std::size_t CookieCap = 8 * 1024;

private:
  struct Shared {
    std::mutex mutex;
    platform::Text cookie;
  };
  std::shared_ptr<Shared> m_shared;
};

} // namespace catalogue
