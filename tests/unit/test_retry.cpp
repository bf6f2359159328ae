// Which failures are tried again, how often, and after which waits; the
// waits are counted, never slept.
#include "web/retry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::transfer::Failure;
using web::Attempt;

// One scenario. attempts is the count WithRetries must return, and waits lists the milliseconds
// passed to the waiter, in order.
struct RetryCase {
  const char* name;
  std::vector<Attempt> replies;  // what each attempt gives; the last repeats
  int attempts;
  std::vector<int> waits;
};

// The data show waits doubling from 1 s and at most four attempts. A third Attempt field, read as
// Retry-After seconds, sets the wait instead and is capped at 60 s.
TEST(Retries, PassingFailuresAreTriedAgainAfterTheirWaits) {
  const RetryCase cases[] = {
      {"200 at once", {{200}}, 1, {}},
      {"503 for good: three more after 1, 2 and 4 s", {{503}}, 4, {1000, 2000, 4000}},
      {"reset twice, then 200", {{0, Failure::Reset}, {0, Failure::Reset}, {200}}, 3, {1000, 2000}},
      {"refused, timed out and cut short are passing",
       {{0, Failure::Refused}, {0, Failure::TimedOut}, {0, Failure::CutShort}, {200}}, 4, {1000, 2000, 4000}},
      {"Retry-After sets the wait", {{503, Failure::None, 7}, {200}}, 2, {7000}},
      {"Retry-After is kept to 60 s", {{429, Failure::None, 3600}, {200}}, 2, {60000}},
      {"408, 429, 500, 502 and 504 are passing", {{408}, {429}, {500}, {502}, {504}}, 4, {1000, 2000, 4000}},
      {"404 is not tried again", {{404}}, 1, {}},
      {"403 is not tried again", {{403}}, 1, {}},
      {"too slow is not tried again", {{0, Failure::TooSlow}}, 1, {}},
      {"too large is not tried again", {{0, Failure::TooLarge}}, 1, {}},
      {"a refused certificate is not tried again", {{0, Failure::Refusal}}, 1, {}},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> waits;
    // The recorder stands in for the waiter, so waits are counted and no time passes. It is
    // cleared after each case so that later tests do not push into this case's vector.
    web::SetRetryWaiter([&waits](int ms) { waits.push_back(ms); });
    std::size_t next = 0;
    Attempt last;
    const int made = web::WithRetries(
        [&] {
          const Attempt reply = c.replies[std::min(next, c.replies.size() - 1)];
          ++next;
          return reply;
        },
        &last);
    web::SetRetryWaiter(nullptr);
    EXPECT_EQ(c.attempts, made);
    EXPECT_EQ(c.waits, waits);
    // last must hold the reply of the final attempt made. made - 1 indexes replies and is capped
    // at the repeating last entry.
    EXPECT_EQ(c.replies[std::min<std::size_t>(made - 1, c.replies.size() - 1)].status, last.status);
  }
}

} // namespace
