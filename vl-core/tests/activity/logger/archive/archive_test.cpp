#include "activity/logger/archive/archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../../../db/db_test_util.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace vl::activity::logger {
namespace {

namespace fs = std::filesystem;
using db::test::exec;

constexpr std::string_view kSession = "20240115_143005_0003_9f1c2a7b";
// 2026-02-15T00:00:00Z
constexpr std::int64_t kFeb15 = 1'771'113'600;

class ArchiveTest : public db::test::MigratedDb {
 protected:
  void mark(std::string_view session, int synced) {
    exec(conn(),
         fmt::format(
             "INSERT INTO session_summaries (session_id, device_id, device_name, start_time, "
             "synced_to_server, created_at, updated_at) VALUES ('{}', 'd', 'n', 1, {}, 1, 1)",
             session, synced));
  }
  fs::path data() const { return home / "Vantrell" / "data"; }
  fs::path write(const std::string& relative, std::string_view text = "x") {
    return home.write("Vantrell/data/" + relative, text);
  }
  std::string status_text() const { return testing::TempDir::read(data() / "sync_status.json"); }
  static void set_mtime(const fs::path& p, std::int64_t unix_seconds) {
    using namespace std::chrono;
    fs::last_write_time(
        p, fs::file_time_type::clock::from_sys(system_clock::time_point(seconds(unix_seconds))));
  }

  testing::TempDir home;
  platform::FakePaths paths{home / "bin", home.path(), home / "tmp"};
  platform::FakeEnv env{{{"API_BASE_URL", "https://api.example.com"}}};
  platform::FakeClock clock{{kFeb15, 0}};
};

TEST(SessionIdFromFileName, Table) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"intervals_20240115_143005_0003_9f1c2a7b.ndjson", std::string(kSession)},
      {"browser_events_20240115_143005_0003_9f1c2a7b.ndjson", std::string(kSession)},
      {"session_summary_20240115_143005_0003_9f1c2a7b.json", std::string(kSession)},
      {"intervals_intervals_abc.ndjson.ndjson", "abc"},
      {"notes.txt", std::nullopt},
      {"Intervals_abc.ndjson", std::nullopt},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(session_id_from_file_name(name), id) << name;
}

TEST_F(ArchiveTest, SyncedSessionWithNothingToMove) {
  mark(kSession, 1);
  console::Capture capture;
  auto report = archive_synced_sessions(pool(), kSession);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(*report, "✅ Archived session 20240115\n");
  EXPECT_TRUE(capture.contains("📦 Archiving session 20240115..."));
  EXPECT_TRUE(fs::is_directory(data() / "archives"));
  EXPECT_FALSE(fs::exists(data() / "sync_status.json"));
}

TEST_F(ArchiveTest, UnsyncedOrUnknownSessionIsSkippedButCleanupRuns) {
  mark("abc", 0);
  write("archives/logs/2025-01-01/intervals_old.ndjson");
  for (std::string_view id : {"abc", "", "nope"}) {
    console::Capture capture;
    auto report = archive_synced_sessions(pool(), id);
    ASSERT_TRUE(report.ok());
    EXPECT_TRUE(report->starts_with("⏭️ Session not synced, skipping\n")) << *report;
  }
  EXPECT_FALSE(fs::exists(data() / "archives" / "logs" / "2025-01-01"));
}

TEST_F(ArchiveTest, MovesOnlyTheSessionsFilesAndMarksItArchived) {
  mark(kSession, 1);
  const std::string id(kSession);
  write("logs/2026-02-14/intervals_" + id + ".ndjson", "mine");
  write("logs/2026-02-14/browser_events_" + id + ".ndjson");
  write("logs/2026-02-14/INTERVALS_" + id + ".ndjson");
  write("logs/2026-02-14/notes_" + id + ".ndjson");
  write("logs/2026-02-14/intervals_other.ndjson");
  fs::create_directories(data() / "logs" / "2026-02-13");
  write("sessions/session_summary_" + id + ".json");
  write("archives/logs/2026-02-14/intervals_" + id + ".ndjson", "old");
  write("sync_status.json", R"({"synced_sessions":{")" + id +
                                R"(":{"synced_at":-5,"archived":false,"intervals_count":7,)"
                                R"("browser_events_count":2}}})");

  console::Capture capture;
  auto report = archive_synced_sessions(pool(), kSession);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(*report, "✅ Archived session 20240115\n");
  const fs::path day = data() / "archives" / "logs" / "2026-02-14";
  EXPECT_EQ(testing::TempDir::read(day / ("intervals_" + id + ".ndjson")), "mine");  // replaced
  EXPECT_TRUE(fs::exists(day / ("browser_events_" + id + ".ndjson")));
  EXPECT_TRUE(fs::exists(data() / "logs" / "2026-02-14" / ("INTERVALS_" + id + ".ndjson")));
  EXPECT_TRUE(fs::exists(data() / "logs" / "2026-02-14" / ("notes_" + id + ".ndjson")));
  EXPECT_TRUE(fs::exists(data() / "logs" / "2026-02-14" / "intervals_other.ndjson"));
  EXPECT_TRUE(fs::is_directory(data() / "archives" / "logs" / "2026-02-13"));
  EXPECT_TRUE(fs::exists(data() / "archives" / "sessions" / ("session_summary_" + id + ".json")));
  EXPECT_TRUE(capture.contains("✅ Archived 3 files for session 20240115"));
  EXPECT_TRUE(capture.contains("  📁 Moved sessions/session_summary_" + id + ".json"));
  EXPECT_EQ(status_text(), "{\n  \"synced_sessions\": {\n    \"" + id +
                               "\": {\n      \"synced_at\": -5,\n      \"archived\": true,\n"
                               "      \"intervals_count\": 7,\n      \"browser_events_count\": 2\n"
                               "    }\n  }\n}");

  // Archived already: nothing moves, the report still says archived.
  write("logs/2026-02-14/intervals_" + id + ".ndjson", "again");
  report = archive_synced_sessions(pool(), kSession);
  EXPECT_EQ(*report, "✅ Archived session 20240115\n");
  EXPECT_TRUE(fs::exists(data() / "logs" / "2026-02-14" / ("intervals_" + id + ".ndjson")));
}

TEST_F(ArchiveTest, MovedFilesWithoutBookkeepingWriteAnEmptyMap) {
  mark("s1", 1);
  write("sessions/session_summary_s1.json");
  console::Capture capture;
  ASSERT_TRUE(archive_synced_sessions(pool(), "s1").ok());
  EXPECT_EQ(status_text(), "{\n  \"synced_sessions\": {}\n}");
}

TEST_F(ArchiveTest, MalformedBookkeepingFailsTheStepNotTheCleanup) {
  mark("s1", 1);
  write("sync_status.json", "{");
  write("archives/logs/2025-01-01/x");
  console::Capture capture;
  auto report = archive_synced_sessions(pool(), "s1");
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report->starts_with("⚠️ Failed to archive: ")) << *report;
  // The file name names no session, so the clean-up never reads the broken bookkeeping.
  EXPECT_TRUE(report->ends_with("\n🧹 Cleaned 1 files\n")) << *report;
}

TEST_F(ArchiveTest, NoDatabaseIsAnError) {
  auto none = archive_synced_sessions(std::string(kSession));
  auto result = rt::block_on(std::move(none));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "DB pool not initialised \u2014 call db::init_db() at startup");
}

TEST_F(ArchiveTest, CleanupBoundariesForDayFoldersAndSummaryFiles) {
  write("archives/logs/2026-01-01/intervals_s1.ndjson");  // instant == cutoff: kept
  write("archives/logs/2025-12-31/intervals_s1.ndjson");
  write("archives/logs/2025-12-31/browser_events_s1.ndjson");
  write("archives/logs/not-a-date/intervals_s9.ndjson");
  write("archives/logs/1999-02-30/intervals_s9.ndjson");  // not a date either
  auto kept = write("archives/sessions/session_summary_s2.json");
  auto old = write("archives/sessions/session_summary_s3.json");
  auto future = write("archives/sessions/session_summary_s4.json");
  set_mtime(kept, kFeb15 - kArchiveRetentionSeconds);
  set_mtime(old, kFeb15 - kArchiveRetentionSeconds - 1);
  set_mtime(future, kFeb15 + 100);
  write("sync_status.json",
        R"({"synced_sessions":{"s1":{"synced_at":1,"archived":true,"intervals_count":0,)"
        R"("browser_events_count":0},"s2":{"synced_at":1,"archived":true,"intervals_count":0,)"
        R"("browser_events_count":0}}})");

  console::Capture capture;
  auto count = cleanup_old_archives();
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(*count, 3u);
  EXPECT_TRUE(capture.contains("✅ Cleaned up 3 files from 2 sessions"));
  EXPECT_TRUE(fs::exists(data() / "archives" / "logs" / "2026-01-01"));
  EXPECT_FALSE(fs::exists(data() / "archives" / "logs" / "2025-12-31"));
  EXPECT_TRUE(fs::exists(data() / "archives" / "logs" / "not-a-date"));
  EXPECT_TRUE(fs::exists(data() / "archives" / "logs" / "1999-02-30"));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(future));
  auto status = load_sync_status();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->synced_sessions.count("s1"), 0u);
  EXPECT_EQ(status->synced_sessions.count("s2"), 1u);

  // One second later the day folder and the summary file at the cutoff go too.
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(*cleanup_old_archives(), 2u);
  EXPECT_FALSE(fs::exists(data() / "archives" / "logs" / "2026-01-01"));
  EXPECT_FALSE(fs::exists(kept));

  // Nothing to delete: no line, bookkeeping untouched.
  const auto before = fs::last_write_time(data() / "sync_status.json");
  console::Capture quiet;
  EXPECT_EQ(*cleanup_old_archives(), 0u);
  EXPECT_TRUE(quiet.lines().empty());
  EXPECT_EQ(fs::last_write_time(data() / "sync_status.json"), before);
}

TEST_F(ArchiveTest, CleanupNeverFollowsLinks) {
  testing::TempDir outside;
  auto precious = outside.write("keep/intervals_x.ndjson", "precious");
  fs::create_directories(data() / "archives" / "logs" / "2020-01-01");
  fs::create_directory_symlink(outside / "keep", data() / "archives" / "logs" / "2020-01-01" / "l");
  fs::create_directory_symlink(outside / "keep", data() / "archives" / "logs" / "2020-01-02");
  console::Capture capture;
  ASSERT_TRUE(cleanup_old_archives().ok());
  EXPECT_FALSE(fs::exists(data() / "archives" / "logs" / "2020-01-01"));
  EXPECT_EQ(testing::TempDir::read(precious), "precious");
}

}  // namespace
}  // namespace vl::activity::logger
