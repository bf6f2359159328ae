/*
 * Gives each worker thread a stop flag and a pause gate that its body reads through thread-locals.
 * Workers::Start installs the owner's stop flag and the worker's gate for the body's lifetime
 * through ScopedWorkerContext. StopRequested, PausePoint and SleepFor read those thread-locals, so
 * a thread that Workers did not start sees a stop that is never set and no gate. StopAndJoin sets
 * the flag, then calls each worker's onStop and wakes its gate, then joins. Waiters see a stop
 * only when woken or at their next one-second look.
 */
#include "platform/workers.h"

namespace platform {
namespace {

// The stop flag for threads outside any worker. It is never set, and it keeps t_stop from ever
// being null.
const std::atomic<bool> NeverStop{false};

thread_local const std::atomic<bool>* t_stop = &NeverStop;
// Null on a thread without a gate: PausePoint returns at once and SleepFor falls back to a plain
// sleep.
thread_local PauseGate* t_gate = nullptr;

// Waits wake when their gate changes or a stop wakes them; this is only the
// longest they sleep without looking at the stop flag, for a stop set
// without waking them.
constexpr std::chrono::seconds StopLookInterval{1};

} // namespace

void PauseGate::Pause() {
  std::lock_guard lock(m_mutex);
  m_paused = true;
  m_changed.notify_all();
}

void PauseGate::Continue() {
  std::lock_guard lock(m_mutex);
  m_paused = false;
  m_changed.notify_all();
}

bool PauseGate::IsPaused() const {
  std::lock_guard lock(m_mutex);
  return m_paused;
}

// Returns false without waiting when the gate is open or a stop is already set. A one-second
// timeout only loops to look at the stop flag again.
bool PauseGate::WaitWhilePaused(const std::atomic<bool>& stop) {
  std::unique_lock lock(m_mutex);
  if (!m_paused || stop.load()) return false;
  while (!m_changed.wait_for(lock, StopLookInterval, [&] { return !m_paused || stop.load(); })) {
  }
  return true;
}

bool PauseGate::Sleep(std::chrono::milliseconds duration, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(m_mutex);
  auto remaining = std::chrono::duration_cast<Clock::duration>(duration);
  // Only unpaused time is taken off remaining. Example: 3000 ms with a 2000 ms pause after the
  // first 1000 ms ends about 5000 ms after the call.
  while (remaining.count() > 0 && !stop.load()) {
    if (m_paused) {
      m_changed.wait_for(lock, StopLookInterval, [&] { return !m_paused || stop.load(); });
      continue;
    }
    const auto start = Clock::now();
    // Waits in slices of at most a second and wakes when the gate pauses, so the time slept up to
    // the pause is counted.
    m_changed.wait_for(lock, std::min<Clock::duration>(remaining, StopLookInterval),
                       [&] { return m_paused || stop.load(); });
    remaining -= Clock::now() - start;
  }
  return !stop.load();
}

void PauseGate::WakeAll() {
  std::lock_guard lock(m_mutex);
  m_changed.notify_all();
}

Workers::~Workers() { StopAndJoin(); }

void Workers::Start(std::function<void()> body, std::shared_ptr<PauseGate> gate, std::function<void()> onStop) {
  // Every worker gets a gate, never paused when nobody asked for one, so
  // that a stop wakes its waits at once.
  if (!gate) gate = std::make_shared<PauseGate>();
  std::lock_guard lock(m_mutex);
  auto done = std::make_shared<std::atomic<bool>>(false);
  Worker worker;
  worker.done = done;
  worker.gate = gate;
  worker.onStop = std::move(onStop);
  worker.thread = std::thread([this, body = std::move(body), gate, done] {
    ScopedWorkerContext context(&m_stop, gate.get());
    body();
    done->store(true);
  });
  m_workers.push_back(std::move(worker));
}

void Workers::StopAndJoin() {
  m_stop.store(true);
  std::list<Worker> workers;
  {
    std::lock_guard lock(m_mutex);
    // Swapped out under the lock, so the onStop calls and joins below run without holding it.
    workers.swap(m_workers);
  }
  for (Worker& worker : workers) {
    // The body's own stop and the gate wake both come before any join, so that no join waits on a
    // sleeping worker.
    if (worker.onStop) worker.onStop();
    if (worker.gate) worker.gate->WakeAll();
  }
  for (Worker& worker : workers) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

void Workers::Reap() {
  std::lock_guard lock(m_mutex);
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    // done is set only after the body returns, so this join waits just for the thread to leave its
    // context.
    if (it->done->load()) {
      it->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}

bool StopRequested() { return t_stop->load(); }

void PausePoint() {
  if (t_gate) t_gate->WaitWhilePaused(*t_stop);
}

bool SleepFor(std::chrono::milliseconds duration) {
  if (t_gate) return t_gate->Sleep(duration, *t_stop);
  // Without a gate this sleep cannot be cut short by a stop.
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
  return !t_stop->load();
}

ScopedWorkerContext::ScopedWorkerContext(const std::atomic<bool>* stop, PauseGate* gate)
    : m_previousStop(t_stop), m_previousGate(t_gate) {
  // A null stop falls back to NeverStop, so StopRequested can always dereference t_stop.
  t_stop = stop ? stop : &NeverStop;
  t_gate = gate;
}

// Restores the previous context, so contexts nest when they end in reverse order of creation.
ScopedWorkerContext::~ScopedWorkerContext() {
  t_stop = m_previousStop;
  t_gate = m_previousGate;
}

} // namespace platform
