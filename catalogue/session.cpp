#include "catalogue/session.h"

#include "catalogue/addresses.h"
#include "web/cookies.h"

namespace catalogue {

Session::Session() : m_shared(std::make_shared<Shared>()) {}

Session::Session(platform::Text documentCookie) : Session() { m_shared->cookie = std::move(documentCookie); }

platform::Text Session::Cookie() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->cookie;
}

void Session::SetCookie(const platform::Text& cookie) const {
  std::lock_guard lock(m_shared->mutex);
  m_shared->cookie = cookie;
}

void Session::KeepReplyCookies(const Configuration& config, std::string_view address,
                               const platform::Text& received) const {
  // Only the service's own hosts add to it: a redirect to another host does
  // not. A host that sets more on every reply cannot grow the Cookie header
  // until every request is refused.
  if (received.empty() || !IsServiceAddress(config, address)) return;
  std::lock_guard lock(m_shared->mutex);
  platform::Text merged = m_shared->cookie;
  platform::Text fresh = received;
  web::MergeCookies(merged, fresh);
  if (merged.size() <= CookieCap) m_shared->cookie = std::move(merged);
}

} // namespace catalogue
