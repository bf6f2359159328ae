#include "web/retry.h"

#include "platform/workers.h"
#include "web/paced_wait.h"
#include "platform/codepage.h"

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

Text FailureReason(platform::transfer::Failure failure, std::string_view address, std::uint64_t cap) {
  using platform::transfer::Failure;
  const platform::transfer::Bounds bounds = platform::transfer::DefaultBounds();
  switch (failure) {
  case Failure::None: return {};
  case Failure::Refused: return "，无法连接"_gbk;
  case Failure::TimedOut: return "，等待超时"_gbk;
  case Failure::Reset: return "，连接中断"_gbk;
  case Failure::CutShort: return "，连接提前关闭，数据不完整"_gbk;
  case Failure::TooSlow:
    return "，下载太慢（"_gbk + std::to_string(bounds.lowSpeedWindow.count() / 1000) + "秒内不足"_gbk +
           std::to_string(bounds.lowSpeedBytes) + "字节）"_gbk;
  case Failure::TooLarge: return "，超过上限"_gbk + std::to_string(cap >> 20) + "MB："_gbk + Text(address);
  case Failure::Stopped: return "，已停止"_gbk;
  case Failure::Storage: return "，无法保存收到的数据"_gbk;
  case Failure::Refusal: return "，请求被拒绝（证书、跳转或协议不被接受）"_gbk;
  case Failure::ExpiredCertificate: return "，网站的证书已过期或尚未生效"_gbk;
  case Failure::CertificateForOtherHost: return "，网站的证书与网站名不符"_gbk;
  case Failure::UnknownAuthority: return "，网站证书的颁发机构不受信任"_gbk;
  case Failure::ProxyLogin: return "，代理服务器要求登录（未给出用户名和密码，或者不对）"_gbk;
  }
  return {};
}

void SetRetryWaiter(RetryWaiter waiter) {
  std::lock_guard lock(g_waiterMutex);
  g_waiter = std::move(waiter);
}

} // namespace web
