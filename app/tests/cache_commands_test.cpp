#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "commands/auth_cache.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "device/folders.h"
#include "json/value.h"
#include "no_app.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "storage/user_cache.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The application's command table on folders of a temporary folder and a fake clock.
class CacheCommands : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStart = 1'700'000'000;

  CacheCommands()
      : runtime_("cache-commands", 2), dispatcher_(app_command_table(), managed_, app_, runtime_) {}

  // Dispatches by name and waits for the answer.
  Answer call(std::string command, std::string_view args = "{}") {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    Invocation invocation;
    invocation.command = command;
    invocation.payload.args = *json::parse(args);
    invocation.window = "main";
    invocation.reply = Reply([&answered](Answer a) { answered.set_value(std::move(a)); });
    if (!dispatcher_.invoke_handler(invocation)) return Err{"no command " + command};
    if (future.wait_for(30s) != std::future_status::ready) return Err{"no answer"};
    return future.get();
  }

  // The answer's JSON text, or the error marked as such.
  std::string answer_text(std::string command, std::string_view args = "{}") {
    auto a = call(std::move(command), args);
    return a ? a->text : "error: " + a.error();
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "exe", dir_ / "appdata", dir_ / "tmp"};
  platform::FakeClock clock_{{kStart, 0}};
  rt::Runtime runtime_;
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_;
};

TEST_F(CacheCommands, EachCacheCommandOnceThroughTheDispatcher) {
  console::Capture capture;
  struct Step {
    const char* command;
    const char* args;
    const char* answer;
  };
  const Step steps[] = {
      {"get_me_cache", R"({"userId":7})", "null"},
      {"is_me_cache_valid", R"({"userId":7})", "false"},
      {"save_me_cache", R"({"userId":7,"jsonData":"{\"id\":7}"})",
       R"("✅ /me data cached successfully")"},
      {"save_projects_cache", R"({"userId":7,"jsonData":"[1,2]"})",
       R"("✅ Projects data cached successfully")"},
      {"save_breaks_cache", R"({"userId":7,"jsonData":""})",
       R"("✅ Breaks data cached successfully")"},
      {"get_me_cache", R"({"userId":7})", R"("{\"id\":7}")"},
      {"get_projects_cache", R"({"userId":7})", R"("[1,2]")"},
      {"get_breaks_cache", R"({"userId":7})", R"("")"},
      {"is_projects_cache_valid", R"({"userId":7})", "true"},
      {"is_breaks_cache_valid", R"({"userId":-7})", "false"},
      {"clear_me_cache", R"({"userId":7})", R"("✅ /me cache cleared")"},
      {"clear_projects_cache", R"({"userId":7})", R"("✅ Projects cache cleared")"},
      {"clear_breaks_cache", R"({"userId":8})", R"("✅ Breaks cache cleared")"},
      {"get_projects_cache", R"({"userId":7})", "null"},
      {"is_breaks_cache_valid", R"({"userId":7})", "true"},
  };
  for (const Step& s : steps)
    EXPECT_EQ(answer_text(s.command, s.args), s.answer) << s.command << " " << s.args;
  EXPECT_TRUE(capture.contains("ℹ️ No /me cache found for user_id: 7"));
  EXPECT_TRUE(capture.contains("💾 Saving projects data for user_id: 7"));

  clock_.advance(std::chrono::seconds(604'801));
  EXPECT_EQ(answer_text("is_breaks_cache_valid", R"({"userId":7})"), "false");
  EXPECT_EQ(answer_text("get_breaks_cache", R"({"userId":7})"), "null");
}

TEST_F(CacheCommands, ArgumentsAreCheckedBeforeAnythingIsOpened) {
  struct Case {
    const char* command;
    const char* args;
    const char* key;
  };
  const Case cases[] = {
      {"save_me_cache", R"({"userId":1})", "jsonData"},
      {"save_projects_cache", R"({"userId":1,"jsonData":{"a":1}})", "jsonData"},
      {"get_breaks_cache", R"({"userId":"1"})", "userId"},
      {"is_me_cache_valid", R"({"userId":9223372036854775808})", "userId"},
      {"clear_projects_cache", R"({"userId":1.5})", "userId"},
      {"clear_breaks_cache", "{}", "userId"},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.args;
    EXPECT_TRUE(answer.error().starts_with(
        fmt::format("invalid args `{}` for command `{}`: ", c.key, c.command)))
        << answer.error();
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << "no folder or file was made";
}

TEST_F(CacheCommands, UserCacheDiagnosticsWriteReadAndDeleteTheSampleRow) {
  {
    console::Capture capture;
    EXPECT_EQ(answer_text("test_load_user_cache"), "error: ❌ No user cache found");
    EXPECT_FALSE(capture.contains("Loading user cache"));
    EXPECT_EQ(answer_text("test_clear_user_cache"), R"("✅ User cache cleared!")");
  }

  clock_.set({kStart + 5, 0});
  console::Capture capture;
  EXPECT_EQ(answer_text("test_save_user_cache"), R"("✅ Test user cache saved!")");
  EXPECT_EQ(answer_text("test_load_user_cache"),
            R"("✅ User cache loaded!\nName: Test User\nEmail: test@example.com\nOrganisation: )"
            R"(Test Company")");

  auto row = storage::load_cached_user(kSampleCacheEmail);
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(row->user_id, 123);
  EXPECT_EQ(row->employee_id, 456);
  EXPECT_EQ(row->user_timezone, "Asia/Kolkata");
  EXPECT_EQ(row->access_level, "user");
  EXPECT_EQ(row->organisation_id, 789);
  EXPECT_EQ(json::dump(row->organisation_settings),
            R"({"enableScreenRecording":false,"setupCompleted":true})");
  EXPECT_EQ(json::dump(row->video_recording_settings),
            R"({"chunkSize":"FIVE_MIN","effectiveEnabled":false,"employeeEnabled":false,)"
            R"("organizationEnabled":false})");
  EXPECT_EQ(row->cached_at, kStart + 5);
  EXPECT_EQ(row->last_online_login, kStart + 5);
  EXPECT_FALSE(row->password_hash.has_value());

  EXPECT_EQ(answer_text("test_clear_user_cache"), R"("✅ User cache cleared!")");
  EXPECT_EQ(answer_text("test_load_user_cache"), "error: ❌ No user cache found");
}

TEST_F(CacheCommands, FolderFailuresReachThePageAsText) {
  for (const char* name : {"exe", "appdata"}) dir_.write(name, "not a folder");
  console::Capture quiet;
  auto folder = device::get_data_dir();
  ASSERT_FALSE(folder.ok());

  EXPECT_EQ(answer_text("get_me_cache", R"({"userId":1})"),
            "error: Failed to create data directory: " + folder.error());
  EXPECT_EQ(answer_text("save_breaks_cache", R"({"userId":1,"jsonData":"x"})"),
            "error: Failed to create data directory: " + folder.error());
  EXPECT_EQ(answer_text("test_save_user_cache"), "error: " + folder.error());
  EXPECT_EQ(answer_text("test_load_user_cache"), "error: " + folder.error());
}

}  // namespace
}  // namespace vl::commands
