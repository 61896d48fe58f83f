#include "state/periods.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <utility>

#include "platform/console.h"
#include "platform/env.h"

namespace vl::state {

namespace {

struct Named {
  std::string_view name;
  Millis Periods::*millis = nullptr;
  std::chrono::nanoseconds Periods::*nanos = nullptr;
};

// Every period by name, for the overrides.
constexpr Named kNamed[] = {
    {"activity_turn", &Periods::activity_turn},
    {"activity_tick", &Periods::activity_tick},
    {"hooks_ready_wait", &Periods::hooks_ready_wait},
    {"flush_tick_wait", &Periods::flush_tick_wait},
    {"browser_poller_start_delay", &Periods::browser_poller_start_delay},
    {"recording_thread_start_delay", &Periods::recording_thread_start_delay},
    {"recording_thread_first_check", &Periods::recording_thread_first_check},
    {"tracking_active_delay", &Periods::tracking_active_delay},
    {"browser_poll", &Periods::browser_poll},
    {"browser_window_prepare", &Periods::browser_window_prepare},
    {"lock_poll", &Periods::lock_poll},
    {"screenshot_turn", &Periods::screenshot_turn},
    {"recording_turn", &Periods::recording_turn},
    {"minute", &Periods::minute},
    {"post_stop_delay", &Periods::post_stop_delay},
    {"thread_join_budget", &Periods::thread_join_budget},
    {"recovery_turn", &Periods::recovery_turn},
    {"break_second", &Periods::break_second},
    {"break_watchdog_turn", &Periods::break_watchdog_turn},
    {"heartbeat", &Periods::heartbeat},
    {"upload_tick", &Periods::upload_tick},
    {"upload_pause", &Periods::upload_pause},
    {"upload_backoff_step", &Periods::upload_backoff_step},
    {"sync_minute", &Periods::sync_minute},
    {"sync_session_pause", &Periods::sync_session_pause},
    {"auto_sync", &Periods::auto_sync},
    {"sync_probe_timeout", &Periods::sync_probe_timeout},
    {"sync_test_call_limit", &Periods::sync_test_call_limit},
    {"sync_test_session_pause", &Periods::sync_test_session_pause},
    {"shutdown_sync_wait", &Periods::shutdown_sync_wait},
    {"shutdown_sync_step", &Periods::shutdown_sync_step},
    {"graceful_shutdown_limit", &Periods::graceful_shutdown_limit},
    {"recording_chunk", &Periods::recording_chunk},
    {"recording_frame", nullptr, &Periods::recording_frame},
    {"recording_retry", &Periods::recording_retry},
    {"recording_encoder_retry", &Periods::recording_encoder_retry},
    {"startup_db_delay", &Periods::startup_db_delay},
    {"startup_phase1_delay", &Periods::startup_phase1_delay},
    {"startup_phase2_delay", &Periods::startup_phase2_delay},
    {"startup_phase3_delay", &Periods::startup_phase3_delay},
    {"startup_auto_sync_delay", &Periods::startup_auto_sync_delay},
};

const Periods default_periods{};
// Set once at start-up by load_period_overrides.
Periods overridden_periods{};
std::atomic<const Periods*> installed{nullptr};

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

const Periods& periods() {
  const Periods* p = installed.load(std::memory_order_acquire);
  return p ? *p : default_periods;
}

Periods fast_periods() {
  Periods p;
  for (const Named& n : kNamed) {
    if (n.millis) p.*n.millis = std::max(Millis{1}, p.*n.millis / 1000);
    if (n.nanos) p.*n.nanos = p.*n.nanos / 1000;
  }
  for (Millis& delay : p.recovery_backoff) delay = std::max(Millis{1}, delay / 1000);
  return p;
}

Status<> apply_period_overrides(Periods& p, std::string_view overrides) {
  while (!overrides.empty()) {
    const auto comma = overrides.find(',');
    const std::string_view pair = trim(overrides.substr(0, comma));
    overrides = comma == std::string_view::npos ? std::string_view{} : overrides.substr(comma + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const std::string_view name = trim(pair.substr(0, eq));
    const bool turn_limit = name == "activity_turn_limit";
    const auto it = std::find_if(std::begin(kNamed), std::end(kNamed),
                                 [&](const Named& n) { return n.name == name; });
    if (it == std::end(kNamed) && !turn_limit) return Err{fmt::format("unknown period `{}`", name)};
    if (eq == std::string_view::npos) return Err{fmt::format("no value for period `{}`", name)};
    const std::string_view text = trim(pair.substr(eq + 1));
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0)
      return Err{fmt::format("bad value `{}` for period `{}`", text, name)};
    if (turn_limit)
      p.activity_turn_limit = static_cast<std::uint64_t>(value);
    else if (it->millis)
      p.*it->millis = Millis{value};
    else
      p.*it->nanos = std::chrono::nanoseconds{value};
  }
  return ok_unit;
}

void load_period_overrides() {
#ifdef VL_PERIOD_OVERRIDES
  auto text = platform::env().get("VL_PERIODS");
  if (!text || text->empty()) return;
  Periods p;
  if (auto applied = apply_period_overrides(p, *text); !applied) {
    console::errf("⚠️ VL_PERIODS ignored: {}", applied.error());
    return;
  }
  overridden_periods = std::move(p);
  installed.store(&overridden_periods, std::memory_order_release);
  console::outf("⏱️ Periods overridden: {}", *text);
#endif
}

ScopedPeriods::ScopedPeriods(Periods p) : value_(std::move(p)), previous_(&periods()) {
  installed.store(&value_, std::memory_order_release);
}

ScopedPeriods::~ScopedPeriods() {
  if (&periods() == &value_)
    installed.store(previous_ == &default_periods ? nullptr : previous_, std::memory_order_release);
}

}  // namespace vl::state
