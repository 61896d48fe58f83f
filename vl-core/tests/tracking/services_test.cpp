#include "tracking/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/task.h"
#include "tracking/fake/services.h"

namespace vl::tracking {
namespace {

// Entries nobody installed do nothing, answer empty values or fail with a text naming them.
TEST(TrackingServices, EntriesNobodyInstalledDoNothing) {
  ScopedServices none{TrackingServices{}};
  const TrackingServices& s = services();
  s.force_flush();
  s.stop_screen_recording();
  s.run_browser_url_poller(std::stop_token{});
  EXPECT_EQ(s.get_current_session_id(), "");
  EXPECT_TRUE(s.capture_and_queue_screenshot(true).empty());
  auto started = s.start_new_session(std::string("42"));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "start_new_session is not available");
  auto logged = s.log_activity(nullptr, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(logged);
  EXPECT_EQ(logged.error(), "log_activity is not available");
  auto synced = rt::block_on(s.trigger_sync());
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error(), "trigger_sync is not available");
  auto archived = rt::block_on(s.archive_synced_sessions("s"));
  ASSERT_FALSE(archived);
  EXPECT_EQ(archived.error(), "archive_synced_sessions is not available");
}

// Each owner sets its own entries; the others keep what was installed before, and a scoped
// table puts the previous one back.
TEST(TrackingServices, OwnersUpdateTheirOwnEntries) {
  FakeTrackingServices fake;
  {
    ScopedServices outer{services()};
    update_services([](TrackingServices& s) {
      s.trigger_sync = []() -> rt::Task<Result<std::string>> { co_return std::string("mine"); };
    });
    EXPECT_EQ(*rt::block_on(services().trigger_sync()), "mine");
    services().force_flush();
    EXPECT_EQ(fake.call_texts(), std::vector<std::string>{"force_flush"});
  }
  EXPECT_EQ(*rt::block_on(services().trigger_sync()), "Sync completed");
  EXPECT_EQ(fake.call_texts(), (std::vector<std::string>{"force_flush", "trigger_sync"}));
}

}  // namespace
}  // namespace vl::tracking
