#include "tracking/session_switch.h"

#include <condition_variable>
#include <system_error>
#include <utility>

#include "platform/console.h"
#include "state/cells.h"
#include "tracking/break_state.h"
#include "tracking/cells.h"

namespace vl::tracking {

namespace {

// The stop source of the running session; replaced by every start. Guarded by switch_mutex.
std::stop_source& session_stop_source() {
  static std::stop_source source;
  return source;
}

struct LoggerGate {
  std::mutex mu;
  std::condition_variable ended;
  std::uint32_t pending_ends = 0;  // guarded by mu
};

LoggerGate& gate() {
  static auto* g = new LoggerGate;  // used by threads that may outlive statics
  return *g;
}

}  // namespace

std::mutex& switch_mutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

OpenedSession open_session_locked() {
  OpenedSession opened;
  opened.number = state::TRACKING_START_COUNT.fetch_add(1);
  // The number first, then the flag: a thread of an older session never sees the flag raised
  // with its own number still in place.
  CURRENT_TRACKING_SESSION.store(opened.number);
  session_stop_source().request_stop();
  session_stop_source() = std::stop_source();
  opened.stop = session_stop_source().get_token();
  state::TRACKING_PAUSED.store(false);
  state::TRACKING_ACTIVE.store(true);
  report_tracking_state();
  return opened;
}

std::unique_lock<std::mutex> lock_logger_session() { return std::unique_lock(gate().mu); }

std::unique_lock<std::mutex> lock_logger_session_for_start() {
  std::unique_lock lock(gate().mu);
  gate().ended.wait(lock, [] { return gate().pending_ends == 0; });
  return lock;
}

EndedSession::EndedSession(std::uint32_t number, std::stop_source stop)
    : number_(number), stop_(std::move(stop)) {}

EndedSession::EndedSession(EndedSession&& other) noexcept
    : number_(other.number_),
      stop_(std::move(other.stop_)),
      pending_(std::exchange(other.pending_, false)) {}

EndedSession::~EndedSession() {
  if (!pending_) return;
  auto lock = lock_logger_session();
  logger_session_ended(lock);
}

void EndedSession::logger_session_ended(const std::unique_lock<std::mutex>&) {
  if (!std::exchange(pending_, false)) return;
  --gate().pending_ends;
  gate().ended.notify_all();
}

std::optional<EndedSession> claim_session_end() {
  std::lock_guard claim(switch_mutex());
  bool active = true;
  if (!state::TRACKING_ACTIVE.compare_exchange_strong(active, false)) return std::nullopt;
  report_tracking_state();
  {
    std::lock_guard lock(gate().mu);
    ++gate().pending_ends;
  }
  return std::optional<EndedSession>(std::in_place, CURRENT_TRACKING_SESSION.load(),
                                     session_stop_source());
}

void add_session_thread(state::TrackedThread thread) {
  try {
    state::BACKGROUND_THREADS->lock()->push_back(std::move(thread));
  } catch (const std::system_error&) {
    thread.detach();  // runs on, never joined
  }
}

std::vector<state::TrackedThread> take_session_threads(std::uint32_t session,
                                                       std::optional<state::ThreadRole> role) {
  std::vector<state::TrackedThread> taken;
  try {
    auto list = state::BACKGROUND_THREADS->lock();
    std::vector<state::TrackedThread> kept;
    for (auto& t : *list) {
      const bool ours = t.session() <= session && (!role || t.role() == *role);
      (ours ? taken : kept).push_back(std::move(t));
    }
    list->swap(kept);
  } catch (const std::system_error&) {
  }
  return taken;
}

void stop_browser_pollers(std::uint32_t session, std::chrono::steady_clock::time_point deadline) {
  auto pollers = take_session_threads(session, state::ThreadRole::BrowserPoller);
  if (state::join_until(pollers, deadline).timed_out)
    console::err(
        "⚠️ NATIVE: Browser URL poller did not stop in time — its last visit stays open");
}

}  // namespace vl::tracking
