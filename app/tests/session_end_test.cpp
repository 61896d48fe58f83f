// The session's end as the program meets it: termination signals through the GLib loop and
// the login manager's notices, with a stand-in quit and flush.
#include "shell/session_end.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/console.h"
#include "platform/session/fake/login_manager.h"
#include "rt/runtime.h"
#include "testing/main_context.h"

namespace vl::shell {
namespace {

using namespace std::chrono_literals;

using testing::turn_main_context_until;

rt::Task<void> nothing() { co_return; }

struct Counts {
  std::atomic<int> quits{0};
  std::atomic<int> flushes{0};
  std::atomic<bool> flush_may_end{false};
};

SessionEndActions counting(Counts& counts) {
  return {.quit =
              [&counts] {
                ++counts.quits;
                return rt::spawn(rt::shell(), nothing());
              },
          .flush =
              [&counts] {
                ++counts.flushes;
                while (!counts.flush_may_end) std::this_thread::sleep_for(1ms);
              },
          .end_without_display = {},
          .quit_limit = 20s};
}

TEST(SessionEnd, EachTerminationSignalTakesTheQuitOnceThroughTheLoop) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    console::Capture console;
    Counts counts;
    SessionEnd watch(counting(counts), [](auto) { return nullptr; });
    ASSERT_EQ(::raise(signal), 0);
    ASSERT_TRUE(turn_main_context_until([&] { return counts.quits == 1; }));
    // Another signal while the quit runs starts no second one.
    ASSERT_EQ(::raise(signal), 0);
    turn_main_context_until([] { return false; }, 200ms);
    EXPECT_EQ(counts.quits, 1);
    EXPECT_TRUE(console.contains("🛑 Termination signal received - quitting"));
  }
}

TEST(SessionEnd, SleepIsHeldUntilTheFlushEndsAndShutdownQuitsKeepingTheLock) {
  console::Capture console;
  Counts counts;
  platform::FakeLoginManager* manager = nullptr;
  SessionEnd watch(counting(counts), [&](platform::LoginManagerWatch::Handlers handlers) {
    auto made = std::make_unique<platform::FakeLoginManager>(std::move(handlers));
    manager = made.get();
    return made;
  });
  ASSERT_NE(manager, nullptr);

  manager->sleep();
  ASSERT_TRUE(turn_main_context_until([&] { return counts.flushes == 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(manager->holding()) << "released before the flush ended";
  counts.flush_may_end = true;
  EXPECT_TRUE(turn_main_context_until([&] { return !manager->holding(); }));
  EXPECT_EQ(counts.quits, 0);
  EXPECT_TRUE(console.contains("💤 The system is going to sleep - saving the activity in progress"));

  manager->wake();
  manager->shutdown();
  EXPECT_EQ(counts.quits, 1);
  EXPECT_TRUE(manager->holding()) << "the shutdown's lock goes with the process";
}

}  // namespace
}  // namespace vl::shell
