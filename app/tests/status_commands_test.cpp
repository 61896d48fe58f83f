#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/live_policy.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "no_app.h"
#include "rt/runtime.h"
#include "state/cells.h"
#include "state/managed_states.h"
#include "sync_call.h"

namespace vl::commands {
namespace {

constexpr const char* kDefaults =
    R"({"screenshot_frequency":0,"blur_screenshot":false,"call_timeout":false,"timeout":0,)"
    R"("shift_length":480,"video_recording_enabled":false,)"
    R"("organization_video_recording_enabled":false,"video_recording_chunk_size":"FIVE_MIN",)"
    R"("video_recording_chunk_minutes":5})";

// The nine settings as the page sends them, with the two recording switches given.
std::string settings_args(bool video, bool org_video) {
  return fmt::format(
      R"({{"screenshotFrequency":0,"blurScreenshot":true,"callTimeout":false,"timeout":0,)"
      R"("shiftLength":0,"videoRecordingEnabled":{},"organizationVideoRecordingEnabled":{},)"
      R"("videoRecordingChunkSize":"","videoRecordingChunkMinutes":0}})",
      video, org_video);
}

// The application's table with the three managed states, each fresh.
class StatusCommands : public ::testing::Test {
 protected:
  StatusCommands() : runtime_("status-commands", 1) {
    managed_.manage(settings_);
    managed_.manage(project_);
    managed_.manage(task_);
    store_live_policy({});
  }
  ~StatusCommands() override {
    store_live_policy({});
    state::TRACKING_ACTIVE = false;
    state::TRACKING_PAUSED = false;
    state::RECORDING_ACTIVE = false;
    state::TRACKING_REPORTED = false;
    state::LOGGED_IN->store(false);
  }

  std::string call(std::string command, std::string_view args = "{}") {
    return answer_text(call_sync(dispatcher_, std::move(command), args));
  }

  std::shared_ptr<state::SettingsState> settings_ = std::make_shared<state::SettingsState>();
  std::shared_ptr<state::ProjectState> project_ = std::make_shared<state::ProjectState>();
  std::shared_ptr<state::TaskState> task_ = std::make_shared<state::TaskState>();
  rt::Runtime runtime_;
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_{app_command_table(), managed_, app_, runtime_};
};

TEST_F(StatusCommands, SettingsAreTheDefaultsUntilSavedThenExactlyTheSavedValues) {
  EXPECT_EQ(call("get_settings"), kDefaults);
  EXPECT_EQ(call("get_settings"), kDefaults) << "reading stores nothing";

  EXPECT_EQ(call("save_settings", settings_args(true, true)), R"("Settings saved successfully")");
  // Zeros and an empty chunk size are stored as given.
  EXPECT_EQ(call("get_settings"),
            R"({"screenshot_frequency":0,"blur_screenshot":true,"call_timeout":false,)"
            R"("timeout":0,"shift_length":0,"video_recording_enabled":true,)"
            R"("organization_video_recording_enabled":true,"video_recording_chunk_size":"",)"
            R"("video_recording_chunk_minutes":0})");

  // A later save replaces every field: nothing is merged.
  EXPECT_EQ(call("save_settings",
                 R"({"screenshotFrequency":10,"blurScreenshot":false,"callTimeout":true,)"
                 R"("timeout":300,"shiftLength":28800,"videoRecordingEnabled":false,)"
                 R"("organizationVideoRecordingEnabled":false,)"
                 R"("videoRecordingChunkSize":"TEN_MIN","videoRecordingChunkMinutes":10})"),
            R"("Settings saved successfully")");
  EXPECT_EQ(call("get_settings"),
            R"({"screenshot_frequency":10,"blur_screenshot":false,"call_timeout":true,)"
            R"("timeout":300,"shift_length":28800,"video_recording_enabled":false,)"
            R"("organization_video_recording_enabled":false,)"
            R"("video_recording_chunk_size":"TEN_MIN","video_recording_chunk_minutes":10})");
  EXPECT_EQ(load_live_policy(), (LivePolicy{.screenshot_frequency_minutes = 10}));
}

TEST_F(StatusCommands, RecordingIsAllowedOnlyWhenBothSwitchesAreOn) {
  struct Case {
    bool video, org_video, allowed;
  };
  for (const Case c : {Case{true, false, false}, Case{false, true, false},
                       Case{false, false, false}, Case{true, true, true}}) {
    store_live_policy({.recording_allowed = !c.allowed});
    ASSERT_EQ(call("save_settings", settings_args(c.video, c.org_video)),
              R"("Settings saved successfully")");
    EXPECT_EQ(load_live_policy(),
              (LivePolicy{.blur_screenshots = true, .recording_allowed = c.allowed}))
        << c.video << c.org_video;
    // The stored settings keep both switches as they were given.
    const state::TrackingSettings stored = *settings_->lock();
    EXPECT_EQ(stored.video_recording_enabled, c.video);
    EXPECT_EQ(stored.organization_video_recording_enabled, c.org_video);
  }
}

TEST_F(StatusCommands, AnArgumentFailureStoresNothing) {
  const LivePolicy before{.screenshot_frequency_minutes = 7, .recording_allowed = true};
  store_live_policy(before);

  std::string args = settings_args(false, false);
  args.replace(args.find(R"("timeout":0)"), 11, R"("timeout":true)");
  const std::string answer = call("save_settings", args);
  EXPECT_TRUE(answer.starts_with("error: invalid args `timeout` for command `save_settings`: "))
      << answer;
  EXPECT_EQ(call("get_settings"), kDefaults);
  EXPECT_EQ(load_live_policy(), before);

  // Without the settings state the command does not run either.
  Managed none;
  Dispatcher bare(app_command_table(), none, app_, runtime_);
  EXPECT_EQ(answer_text(call_sync(bare, "save_settings", settings_args(true, true))),
            "error: state not managed for field `state` on command `save_settings`. You must "
            "call `.manage()` before using this command");
  EXPECT_EQ(load_live_policy(), before);

  // A selection without its name stays unsaved.
  EXPECT_EQ(call("save_task", R"({"id":5})"),
            "error: invalid args `name` for command `save_task`: command save_task missing "
            "required key name");
  EXPECT_EQ(call("get_task"), "null");
}

TEST_F(StatusCommands, ProjectAndTaskAreNullUntilSavedAndALaterSaveReplaces) {
  EXPECT_EQ(call("get_project"), "null");
  EXPECT_EQ(call("get_task"), "null");

  EXPECT_EQ(call("save_project", R"({"id":3,"name":"Website"})"),
            R"("Project saved successfully")");
  EXPECT_EQ(call("save_project", R"({"id":18446744073709551615,"name":"Ops 🚀"})"),
            R"("Project saved successfully")");
  EXPECT_EQ(call("get_project"), R"({"id":18446744073709551615,"name":"Ops 🚀"})");
  EXPECT_EQ(call("get_task"), "null") << "the states are separate";

  EXPECT_EQ(call("save_task", R"({"id":5,"name":"Review"})"), R"("Task saved successfully")");
  EXPECT_EQ(call("get_task"), R"({"id":5,"name":"Review"})");

  // Copies of a state share its cell.
  EXPECT_EQ(**task_->lock(), (state::Selection{5, "Review"}));
}

TEST_F(StatusCommands, TrackingStatusFollowsTheThreeFlags) {
  struct Case {
    bool active, paused, recording;
    const char* answer;
  };
  const Case cases[] = {
      {false, false, false,
       R"({"active":false,"paused":false,"recording":false,"status":"stopped"})"},
      {true, false, true, R"({"active":true,"paused":false,"recording":true,"status":"active"})"},
      {true, true, false, R"({"active":true,"paused":true,"recording":false,"status":"paused"})"},
      // A paused flag left set after a stop does not make a stopped session paused.
      {false, true, false,
       R"({"active":false,"paused":true,"recording":false,"status":"stopped"})"},
  };
  for (const Case& c : cases) {
    state::TRACKING_ACTIVE = c.active;
    state::TRACKING_PAUSED = c.paused;
    state::RECORDING_ACTIVE = c.recording;
    EXPECT_EQ(call("get_tracking_status"), c.answer);
    EXPECT_EQ(call("get_recording_status"), c.recording ? R"("Recording")" : R"("Idle")");
  }
}

TEST_F(StatusCommands, LoggedInAndReportedTrackingFlags) {
  EXPECT_EQ(call("is_logged_in"), "false");
  state::LOGGED_IN->store(true);
  EXPECT_EQ(call("is_logged_in"), "true");

  EXPECT_EQ(call("set_tracking_state", R"({"isTracking":true})"), "null");
  EXPECT_TRUE(state::TRACKING_REPORTED);
  EXPECT_FALSE(state::TRACKING_ACTIVE) << "only the reported flag changes";
  EXPECT_TRUE(call("set_tracking_state", R"({"isTracking":"no"})").starts_with("error: "));
  EXPECT_TRUE(state::TRACKING_REPORTED);
  EXPECT_EQ(call("set_tracking_state", R"({"isTracking":false})"), "null");
  EXPECT_FALSE(state::TRACKING_REPORTED);
}

}  // namespace
}  // namespace vl::commands
