#include "tracking/services.h"

#include <fmt/format.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace vl::tracking {

namespace {

std::string unavailable(std::string_view entry) {
  return fmt::format("{} is not available", entry);
}

template <typename F>
void or_default(std::function<F>& entry, std::function<F> fallback) {
  if (!entry) entry = std::move(fallback);
}

TrackingServices with_defaults(TrackingServices t) {
  using Interval = Result<db::ActivityInterval>;
  or_default(t.start_new_session,
             std::function([](std::optional<std::string>) -> Result<std::string> {
               return Err{unavailable("start_new_session")};
             }));
  or_default(t.end_current_session,
             std::function([]() -> Status<> { return Err{unavailable("end_current_session")}; }));
  or_default(t.end_session_safely, std::function([] {}));
  or_default(t.force_flush, std::function([] {}));
  or_default(t.get_current_session_id, std::function([] { return std::string(); }));
  or_default(t.log_activity,
             std::function([](activity::window::InputCountersPtr, std::optional<state::Selection>,
                              std::optional<state::Selection>,
                              std::optional<std::vector<std::string>>) -> Interval {
               return Err{unavailable("log_activity")};
             }));
  or_default(t.start_screen_recording, std::function([](bool) {}));
  for (auto* entry :
       {&t.stop_screen_recording, &t.pause_screen_recording, &t.resume_screen_recording,
        &t.stop_current_chunk, &t.start_new_chunk, &t.start_lock_screen_monitor})
    or_default(*entry, std::function([] {}));
  or_default(t.run_browser_url_poller, std::function([](std::stop_token) {}));
  or_default(t.capture_and_queue_screenshot,
             std::function([](bool) { return std::vector<std::string>(); }));
  or_default(t.trigger_sync, std::function([]() -> rt::Task<Result<std::string>> {
               co_return Err{unavailable("trigger_sync")};
             }));
  or_default(t.archive_synced_sessions,
             std::function([](std::string) -> rt::Task<Result<std::string>> {
               co_return Err{unavailable("archive_synced_sessions")};
             }));
  return t;
}

// Every table installed stays alive until the process ends.
std::mutex install_mu;
std::deque<TrackingServices>& kept() {
  static auto* tables = new std::deque<TrackingServices>;
  return *tables;
}

const TrackingServices& defaults() {
  static const auto* table = new TrackingServices(with_defaults({}));
  return *table;
}

std::atomic<const TrackingServices*> installed{nullptr};

// Callers hold install_mu.
const TrackingServices* keep(TrackingServices table) {
  return &kept().emplace_back(with_defaults(std::move(table)));
}

}  // namespace

const TrackingServices& services() {
  const TrackingServices* table = installed.load(std::memory_order_acquire);
  return table ? *table : defaults();
}

void install_services(TrackingServices table) {
  std::lock_guard lock(install_mu);
  installed.store(keep(std::move(table)), std::memory_order_release);
}

void update_services(const std::function<void(TrackingServices&)>& edit) {
  std::lock_guard lock(install_mu);
  TrackingServices table = services();
  edit(table);
  installed.store(keep(std::move(table)), std::memory_order_release);
}

ScopedServices::ScopedServices(TrackingServices table)
    : previous_(installed.load(std::memory_order_acquire)) {
  install_services(std::move(table));
}

ScopedServices::~ScopedServices() { installed.store(previous_, std::memory_order_release); }

}  // namespace vl::tracking
