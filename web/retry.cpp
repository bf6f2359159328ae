#include "web/retry.h"

#include "platform/workers.h"
#include "web/paced_wait.h"

#include <algorithm>
#include <mutex>

namespace web {
namespace {

constexpr int FirstWaitMs = 1000;

std::mutex g_waiterMutex;
RetryWaiter g_waiter;

void WaitBeforeRetry(int milliseconds) {
  RetryWaiter waiter;
  {
    std::lock_guard lock(g_waiterMutex);
    waiter = g_waiter;
  }
  if (waiter) {
    waiter(milliseconds);
  } else {
    PacedWait(milliseconds);
  }
}

} // namespace

bool IsPassingStatus(int status) {
  return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

bool Attempt::Passing() const {
  if (failure != platform::transfer::Failure::None) return platform::transfer::IsPassing(failure);
  return IsPassingStatus(status);
}

int RetryWaitMs(int retry, int retryAfterSeconds) {
  if (retryAfterSeconds >= 0) return std::min(retryAfterSeconds, LongestRetryAfterSeconds) * 1000;
  return FirstWaitMs << std::clamp(retry - 1, 0, MoreAttempts - 1);
}

int WithRetries(const std::function<Attempt()>& attempt, Attempt* last) {
  int made = 0;
  Attempt result;
  for (;;) {
    result = attempt();
    ++made;
    if (!result.Passing() || made > MoreAttempts || platform::StopRequested()) break;
    WaitBeforeRetry(RetryWaitMs(made, result.retryAfterSeconds));
    if (platform::StopRequested()) break;
  }
  if (last) *last = result;
  return made;
}

void SetRetryWaiter(RetryWaiter waiter) {
  std::lock_guard lock(g_waiterMutex);
  g_waiter = std::move(waiter);
}

} // namespace web
