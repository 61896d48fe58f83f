#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "commands/autostart.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "fake_app_handle.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/desktop/fake/idle.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "state/managed_states.h"
#include "state/periods.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;

enum class Kind { Sync, Async };

struct Golden {
  std::string_view name;
  Kind kind;
  // The first argument the page must send; "" when the page sends none that is required.
  std::string_view first_required_key;
};

// Every command the pages may call, with its kind.
constexpr Golden kGolden[] = {
    // Managed states, system, diagnostics, quit and update.
    {"get_settings", Kind::Sync, ""},
    {"save_settings", Kind::Sync, "screenshotFrequency"},
    {"get_project", Kind::Sync, ""},
    {"save_project", Kind::Sync, "id"},
    {"get_task", Kind::Sync, ""},
    {"save_task", Kind::Sync, "id"},
    {"get_tracking_status", Kind::Sync, ""},
    {"get_recording_status", Kind::Sync, ""},
    {"is_logged_in", Kind::Sync, ""},
    {"set_tracking_state", Kind::Sync, "isTracking"},
    {"enable_autostart", Kind::Sync, ""},
    {"disable_autostart", Kind::Sync, ""},
    {"is_autostart_enabled", Kind::Sync, ""},
    {"get_app_version", Kind::Sync, ""},
    {"get_system_boot_time", Kind::Sync, ""},
    {"open_system_settings", Kind::Sync, "pane"},
    {"probe_screen_recording_permission", Kind::Sync, ""},
    {"minimize_to_tray", Kind::Async, ""},
    {"check_network_status", Kind::Async, ""},
    {"debug_environment_variables", Kind::Async, ""},
    {"clear_all_expired_caches", Kind::Async, ""},
    {"quit_app", Kind::Async, ""},
    {"check_for_updates", Kind::Async, ""},
    {"download_and_install_update", Kind::Async, ""},
    // Activity monitor.
    {"start_new_session", Kind::Sync, ""},
    {"end_current_session", Kind::Sync, ""},
    {"get_session_stats", Kind::Sync, ""},
    {"get_recent_intervals", Kind::Sync, ""},
    {"get_productivity_insights", Kind::Sync, ""},
    {"get_system_idle_seconds", Kind::Sync, ""},
    // Time tracking.
    {"start_tracking_users_activity", Kind::Async, ""},
    {"stop_tracking_users_activity", Kind::Async, ""},
    {"pause_tracking_users_activity", Kind::Async, ""},
    {"resume_tracking_users_activity", Kind::Async, ""},
    {"start_break_tracking", Kind::Async, "breakType"},
    {"end_break_tracking", Kind::Async, ""},
    {"get_break_status", Kind::Async, ""},
    {"check_break_on_startup", Kind::Async, ""},
    {"get_live_today_total", Kind::Async, ""},
    {"get_today_total_time", Kind::Async, ""},
    {"get_today_break_time_cmd", Kind::Async, ""},
    {"save_current_session_time", Kind::Async, "seconds"},
    {"get_today_time_breakdown", Kind::Sync, ""},
    {"get_all_time_stats", Kind::Sync, ""},
    {"get_time_tracking_range", Kind::Sync, "startDate"},
    {"get_project_time_today", Kind::Sync, "projectId"},
    {"get_task_time_today", Kind::Sync, "projectId"},
    {"check_force_logout", Kind::Sync, ""},
    {"start_countdown", Kind::Sync, "secs"},
    {"hide_countdown", Kind::Sync, ""},
    // Authentication.
    {"login_desktop_offline", Kind::Async, "email"},
    {"test_force_offline_login", Kind::Async, "email"},
    {"get_desktop_auth_status", Kind::Async, ""},
    {"refresh_desktop_tokens", Kind::Async, ""},
    {"refresh_token_if_needed", Kind::Async, ""},
    {"set_login_status", Kind::Async, "value"},
    {"logout_desktop", Kind::Async, ""},
    {"set_access_token", Kind::Async, "accessToken"},
    {"clear_access_token", Kind::Async, ""},
    {"debug_token_status", Kind::Async, ""},
    {"test_network_status", Kind::Async, ""},
    {"test_is_online", Kind::Async, ""},
    {"test_api_connectivity", Kind::Async, ""},
    {"test_save_tokens", Kind::Sync, ""},
    {"test_load_tokens", Kind::Sync, ""},
    {"test_clear_tokens", Kind::Sync, ""},
    {"test_save_user_cache", Kind::Async, ""},
    {"test_load_user_cache", Kind::Async, ""},
    {"test_clear_user_cache", Kind::Async, ""},
    {"save_me_cache", Kind::Async, "userId"},
    {"save_projects_cache", Kind::Async, "userId"},
    {"save_breaks_cache", Kind::Async, "userId"},
    {"get_me_cache", Kind::Async, "userId"},
    {"get_projects_cache", Kind::Async, "userId"},
    {"get_breaks_cache", Kind::Async, "userId"},
    {"is_me_cache_valid", Kind::Async, "userId"},
    {"is_projects_cache_valid", Kind::Async, "userId"},
    {"is_breaks_cache_valid", Kind::Async, "userId"},
    {"clear_me_cache", Kind::Async, "userId"},
    {"clear_projects_cache", Kind::Async, "userId"},
    {"clear_breaks_cache", Kind::Async, "userId"},
    // Synchronisation.
    {"force_sync_now", Kind::Async, ""},
    {"force_sync_now_debug", Kind::Async, ""},
    {"perform_silent_sync", Kind::Async, ""},
    {"prepare_app_shutdown", Kind::Async, ""},
    {"start_background_auto_sync", Kind::Async, ""},
    {"stop_background_auto_sync", Kind::Async, ""},
    {"get_sync_stats", Kind::Async, ""},
    {"get_sync_memory_status", Kind::Async, ""},
    {"reset_sync_state", Kind::Async, ""},
    {"update_sync_config", Kind::Async, "config"},
    {"store_activity_data", Kind::Async, "interval"},
    {"debug_sync_payload", Kind::Async, ""},
    {"debug_sync_timestamps", Kind::Async, ""},
    {"debug_user_context", Kind::Async, ""},
    {"test_api_connection", Kind::Async, ""},
    {"test_actual_api_call", Kind::Async, ""},
};

// The commands whose bodies have not landed yet: none now, so every check covers all 97.
const std::set<std::string_view> kNotYetRegistered = {};

// Registered, but not called by the one-call-each test: quitting ends the process, so its own
// tests call it.
const std::set<std::string_view> kNotCalledHere = {"quit_app"};

TEST(CommandTable, GoldenListOfNamesAndKinds) {
  static_assert(std::size(kGolden) == 97);
  std::size_t syncs = 0;
  std::set<std::string_view> names;
  for (const Golden& g : kGolden) {
    EXPECT_TRUE(names.insert(g.name).second) << g.name << " twice";
    if (g.kind == Kind::Sync) ++syncs;
  }
  EXPECT_EQ(syncs, 34u);
  for (std::string_view name : kNotYetRegistered)
    EXPECT_TRUE(names.contains(name)) << name << " is not a command";

  const CommandTable table = app_command_table();
  for (const Golden& g : kGolden) {
    const auto* entry = table.find(g.name);
    if (kNotYetRegistered.contains(g.name)) {
      EXPECT_EQ(entry, nullptr) << g.name << " is registered: take it off the not-yet list";
      continue;
    }
    ASSERT_NE(entry, nullptr) << g.name << " is not registered";
    EXPECT_EQ(std::holds_alternative<SyncBody>(*entry), g.kind == Kind::Sync) << g.name;
  }
  EXPECT_EQ(table.size(), std::size(kGolden) - kNotYetRegistered.size())
      << "a command outside the list is registered";
}

// One call of every registered command, on temporary folders, fake services and fake
// desktop sources. A page that sends no arguments reaches the body either way: a command
// that needs one answers that it is missing, naming itself, and the rest run.
TEST(CommandTable, EveryCommandReachesItsBody) {
  testing::TempDir dir;
  platform::FakePaths paths{dir / "exe", dir / "data", dir / "tmp", dir / "config"};
  testing::FakeService service;
  service.on("*", "/", testing::Reply{.status = 200});
  platform::FakeEnv env({{"API_BASE_URL", service.url()}});
  platform::FakeCredentialStore credentials;
  platform::desktop::FakeIdleSource idle(5'000);
  state::ScopedPeriods periods(state::fast_periods());
  console::Capture console;

  CommandSettings settings;
  settings.network.default_api_base_url = service.url();
  settings.network.public_probe_endpoints = {service.url("/")};
  settings.network.ip_echo_url = service.url("/");
  settings.network.network_check_url = service.url("/");

  Managed managed;
  managed.manage(std::make_shared<state::SettingsState>());
  managed.manage(std::make_shared<state::ProjectState>());
  managed.manage(std::make_shared<state::TaskState>());
  managed.manage<AutostartManager>(
      std::make_shared<XdgAutostart>("com.vantrell.app", "Vantrell", dir / "vantrell"));
  FakeAppHandle app;
  app.windows["main"].visible = true;
  rt::Runtime runtime("table-test", 2);
  Dispatcher dispatcher(app_command_table(settings), managed, app, runtime);

  for (const Golden& g : kGolden) {
    if (kNotYetRegistered.contains(g.name) || kNotCalledHere.contains(g.name)) continue;
    SCOPED_TRACE(std::string(g.name));
    auto answered = std::make_shared<std::promise<Answer>>();
    auto future = answered->get_future();
    Invocation invocation;
    invocation.command = std::string(g.name);
    invocation.window = "main";
    invocation.reply = Reply([answered](Answer a) { answered->set_value(std::move(a)); });
    ASSERT_TRUE(dispatcher.invoke_handler(invocation));
    if (g.kind == Kind::Sync) {
      ASSERT_EQ(future.wait_for(0s), std::future_status::ready) << "answered before returning";
    }
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    const Answer answer = future.get();
    const std::string text = answer ? answer->text : answer.error();
    EXPECT_EQ(text.find(fmt::format("command {} failed: ", g.name)), std::string::npos)
        << "the body threw: " << text;
    if (!g.first_required_key.empty()) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(),
                fmt::format("invalid args `{0}` for command `{1}`: command {1} missing required "
                            "key {0}",
                            g.first_required_key, g.name));
    } else {
      EXPECT_EQ(text.find("invalid args"), std::string::npos) << text;
      EXPECT_EQ(text.find("state not managed"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace vl::commands
