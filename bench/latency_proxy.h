#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

// A TCP relay on loopback that behaves like a link with a round-trip time:
// every chunk reaches the other side half a round trip after it was sent, in
// each direction, and a new connection costs one round trip (the handshake)
// before its first byte passes. So the first byte of a reply comes two round
// trips after connecting, and one round trip after a request on a connection
// that is kept. Bandwidth is loopback's: only the delay is shaped.
namespace bench {

class LatencyProxy {
public:
  // Listens on a free loopback port and relays every connection to
  // 127.0.0.1:upstreamPort.
  LatencyProxy(int upstreamPort, std::chrono::milliseconds roundTrip);
  ~LatencyProxy();
  LatencyProxy(const LatencyProxy&) = delete;
  LatencyProxy& operator=(const LatencyProxy&) = delete;

  int Port() const { return m_port; }
  std::chrono::milliseconds RoundTrip() const { return m_roundTrip; }
  // Connections accepted so far (a kept connection counts once).
  int Connections() const { return m_accepted.load(); }

private:
  void AcceptLoop();
  void Serve(int client);
  // Relays from one socket to the other until the sender closes, each chunk
  // held back by half a round trip.
  void Pump(int from, int to);

  int m_upstreamPort;
  std::chrono::milliseconds m_roundTrip;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_accepted{0};
  std::thread m_acceptor;

  std::mutex m_mutex;
  std::condition_variable m_idle;
  std::set<int> m_sockets;  // open relay sockets, shut down on stop
  int m_running = 0;        // connections being served
};

} // namespace bench
