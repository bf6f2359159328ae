#include "bench/latency_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

void NoDelay(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool SendAll(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

} // namespace

LatencyProxy::LatencyProxy(int upstreamPort, std::chrono::milliseconds roundTrip)
    : m_upstreamPort(upstreamPort), m_roundTrip(roundTrip) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 64) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (m_listener >= 0) ::close(m_listener);
    throw std::runtime_error("the latency proxy cannot listen");
  }
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

LatencyProxy::~LatencyProxy() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  // Closed only once the acceptor has left accept: its number must not be
  // taken by another socket while it may still be waited on.
  ::shutdown(m_listener, SHUT_RDWR);
  m_acceptor.join();
  ::close(m_listener);
  std::unique_lock lock(m_mutex);
  for (const int socket : m_sockets) ::shutdown(socket, SHUT_RDWR);
  m_idle.wait(lock, [&] { return m_running == 0; });
}

void LatencyProxy::AcceptLoop() {
  while (!m_stopping) {
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (m_stopping) return;
      // A connection aborted before it was taken, or no descriptor free for
      // a moment: the next one may still come.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    ++m_accepted;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) {
        ::close(client);
        return;
      }
      ++m_running;
      m_sockets.insert(client);
    }
    std::thread([this, client] { Serve(client); }).detach();
  }
}

void LatencyProxy::Serve(int client) {
  NoDelay(client);
  const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(m_upstreamPort));
  // The handshake of a real link: one round trip before anything passes.
  std::this_thread::sleep_for(m_roundTrip);
  bool connected =
      upstream >= 0 && ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (connected) {
    NoDelay(upstream);
    // Registered, or given up when the proxy began to stop meanwhile: a
    // socket it never shut down would keep its pump waiting.
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
      connected = false;
    } else {
      m_sockets.insert(upstream);
    }
  }
  if (connected) {
    std::thread back([this, upstream, client] { Pump(upstream, client); });
    Pump(client, upstream);
    back.join();
  }
  std::lock_guard lock(m_mutex);
  m_sockets.erase(client);
  ::close(client);
  if (upstream >= 0) {
    m_sockets.erase(upstream);
    ::close(upstream);
  }
  if (--m_running == 0) m_idle.notify_all();
}

void LatencyProxy::Pump(int from, int to) {
  struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;  // empty: the sender closed
  };
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Chunk> queue;
  bool broken = false;
  const auto oneWay = m_roundTrip / 2;

  // The writer delivers each chunk when it is due, in order.
  std::thread writer([&] {
    for (;;) {
      std::unique_lock lock(mutex);
      arrived.wait(lock, [&] { return !queue.empty() || broken; });
      if (queue.empty()) return;
      Chunk chunk = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      std::this_thread::sleep_until(chunk.due);
      if (chunk.bytes.empty()) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      if (!SendAll(to, chunk.bytes.data(), chunk.bytes.size())) {
        // The receiver is gone: the sender's side ends too.
        ::shutdown(from, SHUT_RDWR);
        return;
      }
    }
  });

  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    std::lock_guard lock(mutex);
    if (got <= 0) {
      if (got < 0) {
        broken = true;
      } else {
        queue.push_back({Clock::now() + oneWay, {}});
      }
      arrived.notify_one();
      break;
    }
    queue.push_back({Clock::now() + oneWay, std::vector<char>(buffer.data(), buffer.data() + got)});
    arrived.notify_one();
  }
  writer.join();
}

} // namespace bench
