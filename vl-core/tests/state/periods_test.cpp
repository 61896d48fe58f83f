#include "state/periods.h"

#include <gtest/gtest.h>

#include "state/managed_states.h"

namespace vl::state {
namespace {

using namespace std::chrono_literals;

TEST(Periods, DefaultsInstalledAndRestored) {
  EXPECT_EQ(periods().activity_tick, 60s);
  EXPECT_EQ(periods().heartbeat, 300s);
  EXPECT_EQ(periods().recording_frame, 33'333'335ns);
  EXPECT_EQ(periods().activity_turn_limit, 604'800u);
  {
    ScopedPeriods fast(fast_periods());
    EXPECT_EQ(periods().activity_tick, 60ms);
    EXPECT_EQ(periods().upload_pause, 1ms);  // never below a millisecond
    EXPECT_EQ(periods().recovery_backoff.back(), 3600ms);
    {
      Periods p = fast_periods();
      p.heartbeat = 7ms;
      ScopedPeriods inner(p);
      EXPECT_EQ(periods().heartbeat, 7ms);
    }
    EXPECT_EQ(periods().heartbeat, 300ms);
  }
  EXPECT_EQ(periods().activity_tick, 60s);
}

TEST(Periods, Overrides) {
  Periods p;
  ASSERT_TRUE(apply_period_overrides(p,
                                     "activity_tick=250, heartbeat=40,,recording_frame=5000,"
                                     "activity_turn_limit=12")
                  .ok());
  EXPECT_EQ(p.activity_tick, 250ms);
  EXPECT_EQ(p.heartbeat, 40ms);
  EXPECT_EQ(p.recording_frame, 5000ns);
  EXPECT_EQ(p.activity_turn_limit, 12u);
  EXPECT_EQ(p.lock_poll, 3s);

  const std::pair<const char*, const char*> refused[] = {
      {"nap=5", "unknown period `nap`"},
      {"heartbeat", "no value for period `heartbeat`"},
      {"heartbeat=-1", "bad value `-1` for period `heartbeat`"},
      {"heartbeat=1s", "bad value `1s` for period `heartbeat`"},
  };
  for (const auto& [text, error] : refused) {
    Periods q;
    auto r = apply_period_overrides(q, text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), error);
  }
}

// One value per type: the three states are distinct types, so none replaces another.
TEST(ManagedStates, AreDistinctTypes) {
  static_assert(!std::is_same_v<ProjectState, TaskState>);
  ProjectState project;
  TaskState task;
  SettingsState settings;
  *project.lock() = Selection{1, "Apollo"};
  EXPECT_FALSE(task.lock()->has_value());
  EXPECT_EQ(settings.lock()->shift_length, default_tracking_settings().shift_length);
}

}  // namespace
}  // namespace vl::state
