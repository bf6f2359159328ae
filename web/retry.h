#pragma once

#include "platform/transfer.h"
#include "web/text.h"

#include <functional>

// Another attempt for a request that failed in a passing way: no reply
// (refused, reset, timed out, cut short) or a status that says "later".
// The waits between attempts are paced waits, so pause, continue and stop
// work inside them.
namespace web {

// Attempts after the first: after 1 s, 2 s and 4 s, or after the reply's
// Retry-After when it gives one (at most 60 s).
inline constexpr int MoreAttempts = 3;
inline constexpr int LongestRetryAfterSeconds = 60;

// 408, 429, 500, 502, 503 and 504.
bool IsPassingStatus(int status);

struct Attempt {
  int status = 0;
  platform::transfer::Failure failure = platform::transfer::Failure::None;
  int retryAfterSeconds = -1;  // from the reply; -1 when it gave none
  bool Passing() const;
};

// The wait in milliseconds before attempt number retry + 1 (retry from 1).
int RetryWaitMs(int retry, int retryAfterSeconds);

// Runs attempt until it gives no passing failure, MoreAttempts more times at
// most, and not once the program stops. Returns the number of attempts made;
// last holds what the last one gave.
int WithRetries(const std::function<Attempt()>& attempt, Attempt* last = nullptr);

// Why a transfer failed, as the end of a log line ("，等待超时"); cap is the
// bound a too-large body went past, named with the address. Empty for None.
Text FailureReason(platform::transfer::Failure failure, std::string_view address, std::uint64_t cap);

// How the wait between attempts passes: tests count the waits instead of
// sleeping them; nullptr restores the paced wait.
using RetryWaiter = std::function<void(int milliseconds)>;
void SetRetryWaiter(RetryWaiter waiter);

} // namespace web
