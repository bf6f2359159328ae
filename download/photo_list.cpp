/*
 * Turns an album's photo list into addresses. FetchPhotoList asks for the list with the session's
 * cookie and asks again after an empty reply, unless the failure is one that does not pass.
 * PhotoAddressesOf then scans the text for each quoted ourl value.
 */
#include "download/photo_list.h"

#include "download/photo_fetch.h"
#include "platform/workers.h"
#include "web/encoding.h"
#include "web/paced_wait.h"

#include <algorithm>

namespace download {
namespace {

// The photo list as text. A zero byte in it would end the text there and
// drop every photo after it, so it reads as a blank.
web::Text PhotoListText(ByteBuffer body) {
  std::replace(body.begin(), body.end(), std::uint8_t{0}, std::uint8_t{' '});
  return web::Utf8ToText(body);
}

} // namespace

web::TextList PhotoAddressesOf(std::string_view photoList) {
  constexpr std::string_view Left = "ourl:'";
  constexpr std::string_view Right = "',";
  web::TextList photos;
  // FindText counts positions from 1, which is why the search starts at 1 and the substring starts
  // at valueAt - 1.
  int searchAt = 1;
  for (;;) {
    const int leftAt = web::FindText(photoList, Left, searchAt, true);
    if (leftAt == -1) break;
    const int valueAt = leftAt + static_cast<int>(Left.size());
    const int rightAt = web::FindText(photoList, Right, valueAt, true);
    if (rightAt == -1) break;
    // Example: with "ourl:'a'," found at 1, valueAt is 7 and "'," is at 8, so offset 6 with length
    // 1 gives "a". An empty value is still pushed.
    photos.push_back(web::TrimSpaces(photoList.substr(static_cast<std::size_t>(valueAt - 1),
                                                      static_cast<std::size_t>(rightAt - valueAt))));
    // The next search starts at the closing "'," just found, so values are taken in order and none
    // is read twice.
    searchAt = rightAt;
  }
  return photos;
}

PhotoList FetchPhotoList(const catalogue::Configuration& config, const catalogue::Session& session,
                         const web::Text& listAddress) {
  PhotoList list;
  for (int attempt = 0; attempt < PhotoListAttempts && !platform::StopRequested(); ++attempt) {
    platform::HttpRequest object;
    const SessionReply reply = RequestWithSession(config, session, listAddress, &object);
    list.status = reply.status;
    list.text = PhotoListText(reply.body);
    list.failure = object.Failure();
    list.endedAt = object.LastAddress().empty() ? listAddress : object.LastAddress();
    if (!list.text.empty()) break;
    // Asking again cannot mend a failure that does not pass, so the attempts end there with the
    // empty text.
    if (list.failure != platform::transfer::Failure::None && !platform::transfer::IsPassing(list.failure)) break;
    web::PacedWait(PhotoListRetryWaitMs);
  }
  return list;
}

} // namespace download
