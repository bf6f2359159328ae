/*
 * Builds each address the program uses to reach the album service by joining the configuration's
 * site root and hosts with the account, album ID or path, all unescaped. Cover and photo addresses
 * go through platform::transfer::UrlOnHost with a configured host, and IsServiceAddress compares
 * an address's host against the same configured hosts.
 */
#include "catalogue/addresses.h"

#include "platform/transfer.h"
#include "web/text.h"
#include "web/url.h"

namespace catalogue {
namespace {

// Appends the pieces in order, with no separator and no escaping.
Text Join(std::initializer_list<std::string_view> pieces) {
  Text result;
  for (std::string_view piece : pieces) result.append(piece);
  return result;
}

// The empty check keeps substr(1) from being called on an empty view, where it would throw
// std::out_of_range.
std::string_view WithoutFirstByte(std::string_view text) { return text.empty() ? text : text.substr(1); }

} // namespace

Text AccountHomePageAddress(const Configuration& config, std::string_view account) {
  return Join({config.AlbumSiteRoot, account, "/#m=0&p=1"});
}

Text AlbumPageAddress(const Configuration& config, std::string_view account, std::string_view albumId) {
  return Join({config.AlbumSiteRoot, account, "/#m=1&aid=", albumId, "&p=1"});
}

Text AlbumDataCallAddress(const Configuration& config, std::string_view albumId) {
  return Join({config.AlbumSiteRoot,
               "photo/wkorvental/dwr/call/plaincall/AlbumBean.getAlbumData.dwr?callCount=1"
               "&scriptSessionId=%24%7BscriptSessionId%7D187&c0-scriptName=AlbumBean"
               "&c0-methodName=getAlbumData&c0-id=0&c0-param0=number%3A",
               albumId,
               "&c0-param1=string%3A&c0-param2=string%3Afromblog&c0-param3=string%3A24881696"
               "&c0-param4=boolean%3Afalse&batchId=530377"});
}

// The host is the configuration's; nothing the service writes into a path
// can make it another.
Text CoverAddress(const Configuration& config, std::string_view coverPath) {
  return platform::transfer::UrlOnHost(config.CoverHostPrimary, Join({"/", coverPath}));
}

Text CoverFallbackAddress(const Configuration& config, std::string_view coverAddress) {
  return web::ReplaceText(coverAddress, config.CoverHostPrimary, config.CoverHostFallback);
}

Text PhotoListAddress(std::string_view photoListAddress) { return Join({"http://", photoListAddress}); }

Text PhotoAddress(const Configuration& config, std::string_view photoAddress) {
  // Example: "xphotos/a.jpg" becomes the path "/photos/a.jpg" on PhotoHostPrimary; the fallback
  // below gets "photos/a.jpg" with no leading slash.
  return platform::transfer::UrlOnHost(config.PhotoHostPrimary, Join({"/", WithoutFirstByte(photoAddress)}));
}

Text PhotoFallbackAddress(const Configuration& config, std::string_view photoAddress) {
  return platform::transfer::UrlOnHost(config.PhotoHostFallback, WithoutFirstByte(photoAddress));
}

bool IsServiceAddress(const Configuration& config, std::string_view address) {
  const Text host = web::HostOfUrl(address);
  // An address whose host cannot be read is never counted as the service's.
  if (host.empty()) return false;
  // Configured hosts may carry a port; wrapping them into a URL lets HostOfUrl strip it the same
  // way it does for the address.
  const auto hostOf = [](std::string_view hostAndPort) {
    return web::HostOfUrl(Join({"http://", hostAndPort, "/"}));
  };
  const Text suffix = web::LowerAscii(config.UserSubdomainSuffix);
  // An empty suffix is skipped because every host ends with the empty string.
  if (host == web::HostOfUrl(config.AlbumSiteRoot) || (!suffix.empty() && host.ends_with(suffix))) return true;
  for (const Text* own : {&config.CoverHostPrimary, &config.CoverHostFallback, &config.PhotoHostPrimary,
                          &config.PhotoHostFallback}) {
    if (host == hostOf(*own)) return true;
  }
  return false;
}

} // namespace catalogue
