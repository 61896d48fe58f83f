#pragma once

// What the start-up tests share: an application handle that records when each event came,
// and a process-long world of fakes that outlives the loops the start-up leaves running.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/folders.h"
#include "fake_app_handle.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "state/periods.h"
#include "testing/temp_dir.h"

namespace vl::startup::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct TimedEvent {
  std::string name;
  std::string payload;
  Clock::time_point at;
};

class RecordingApp : public commands::FakeAppHandle {
 public:
  void emit_all(std::string_view event, commands::JsonText payload) override {
    {
      std::lock_guard lock(mu_);
      timed_.push_back({std::string(event), payload.text, Clock::now()});
    }
    FakeAppHandle::emit_all(event, std::move(payload));
  }
  std::vector<TimedEvent> timed() const {
    std::lock_guard lock(mu_);
    return timed_;
  }
  // The first event of that name and payload, or nullptr.
  std::optional<TimedEvent> find(std::string_view name, std::string_view payload) const {
    std::lock_guard lock(mu_);
    for (const TimedEvent& e : timed_)
      if (e.name == name && e.payload == payload) return e;
    return std::nullopt;
  }

 private:
  mutable std::mutex mu_;
  std::vector<TimedEvent> timed_;
};

inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Millisecond periods with the start-up's pauses as given.
inline state::Periods startup_periods(state::Millis db, state::Millis phase1, state::Millis phase2,
                                      state::Millis phase3, state::Millis auto_sync) {
  state::Periods p = state::fast_periods();
  p.startup_db_delay = db;
  p.startup_phase1_delay = phase1;
  p.startup_phase2_delay = phase2;
  p.startup_phase3_delay = phase3;
  p.startup_auto_sync_delay = auto_sync;
  return p;
}

// Folders, environment and credential store of a test process, and its periods: the
// start-up's pauses as given, every loop it starts slowed to an hour.
struct World {
  testing::TempDir dir;
  platform::FakePaths paths{dir / "exe", dir / "share", dir / "tmp"};
  platform::FakeEnv env;
  platform::FakeCredentialStore credentials;
  state::ScopedPeriods periods;
  std::filesystem::path data_dir;

  explicit World(state::Periods p) : periods(slow_loops(p)) {
    // Nothing listens there: the uploads the loops try fail at once. (A local address makes
    // this the development mode's data folder.)
    env.set("API_BASE_URL", "http://127.0.0.1:9");
    data_dir = device::get_app_data_dir().value();
    std::filesystem::create_directories(data_dir);
  }

  static state::Periods slow_loops(state::Periods p) {
    p.sync_minute = 1h;
    p.auto_sync = 1h;
    p.recovery_turn = 1h;
    return p;
  }
};

}  // namespace vl::startup::test
