#include "upload/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "activity/screen_recording/chunk.h"
#include "activity/screenshot/media_files.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "queue_db.h"
#include "state/periods.h"

namespace vl::upload {
namespace {

namespace fs = std::filesystem;

TEST(MediaPathRules, IdsAndStructuredNames) {
  struct Case {
    std::string_view path;
    std::optional<std::string> org, user;
  };
  const Case cases[] = {
      {"generated/screenshots/7/42/2025-03-04/shot.webp", "7", "42"},
      {"/m/recordings/+7/42/d/x.h264", "+7", "42"},
      // The folders win over the name; a user folder that is no number is not taken.
      {"/m/screenshots/7/me/d/1_2_x.webp", "7", "2"},
      {"/m/screenshots/x/42/d/1_2_x.webp", "1", "42"},
      // Without the folders, the first two "_" pieces of the stem.
      {"/elsewhere/12_34_567_20250304_101500_1.h264", "12", "34"},
      {"/elsewhere/12.webp", "12", std::nullopt},
      {"/elsewhere/a_b.webp", std::nullopt, std::nullopt},
      {"/elsewhere/18446744073709551616_1.webp", std::nullopt, "1"},  // beyond 64 bits
      // "screenshots" needs two components after it; else the name "7" is read.
      {"screenshots/7", "7", std::nullopt},
      {"screenshots/7/42", "7", "42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(org_id_from_media_path(c.path), c.org) << c.path;
    EXPECT_EQ(user_id_from_media_path(c.path), c.user) << c.path;
  }

  const std::pair<std::string_view, std::optional<std::string>> names[] = {
      {"7_42_20250304_101500.webp", "7/42/2025-03-04/7_42_20250304_101500.webp"},
      // A screenshot as the capture code names it, a same-second second file included.
      {"3_7_1_0b6f2c3a-1d2e-4f5a-9b8c-7d6e5f4a3b2c_20250304_101500_code_1-2.webp",
       "3/7/2025-03-04/3_7_1_0b6f2c3a-1d2e-4f5a-9b8c-7d6e5f4a3b2c_20250304_101500_code_1-2.webp"},
      {"a_b_c.webp", std::nullopt},     // no eight-digit piece
      {"20250304.webp", std::nullopt},  // one piece only
      {"x_y_2025030.webp", std::nullopt},
  };
  for (const auto& [name, expected] : names)
    EXPECT_EQ(structured_filename_from_name(name), expected) << name;
}

// A job naming only its file and kind.
UploadJob job_of(std::string path, std::string type) {
  UploadJob job;
  job.file_path = std::move(path);
  job.file_type = std::move(type);
  return job;
}

class StartupTest : public test::QueueDb {
 protected:
  fs::path media() const { return dir_ / "m"; }
  // A media file written an hour ago, long finished.
  fs::path put(std::string_view relative, std::string_view content = "x") {
    const fs::path file = dir_.write(fmt::format("m/{}", relative), content);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return file;
  }
  void startup() { run_upload_startup(*pool(), pending_); }

  platform::FakeEnv env_{{{"VL_MEDIA_DIR", media().string()}}};
  console::Capture console_;
  PendingCount pending_{99};
};

TEST_F(StartupTest, RecoversInFlightRowsExpiresOldOnesAndReportsTheQueue) {
  const std::int64_t flying = add(job("a.webp"));
  const std::int64_t failed = add(job("b.webp"));
  const std::int64_t old = add(job("c.webp"));
  const std::int64_t day7 = add(job("d.webp"));
  exec(fmt::format("UPDATE upload_queue SET status = 'uploading', retry_count = 2 WHERE id = {}",
                   flying));
  exec(fmt::format("UPDATE upload_queue SET status = 'failed' WHERE id = {}", failed));
  exec(
      fmt::format("UPDATE upload_queue SET status = 'uploading', created_at = "
                  "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-8 days') WHERE id = {}",
                  old));
  // Queued on the UTC day exactly a week back: kept until that day has passed.
  exec(fmt::format(
      "UPDATE upload_queue SET created_at = strftime('%Y-%m-%dT00:00:00.000Z', 'now', '-7 days') "
      "WHERE id = {}",
      day7));
  startup();
  EXPECT_TRUE(console_.contains("🔄 UPLOAD: recovered 2 in-flight items"));
  EXPECT_TRUE(console_.contains("🗑️  UPLOAD: expired 1 old items"));
  EXPECT_EQ(state(flying), "pending|2|NULL");
  EXPECT_EQ(state(old), "<no row>");
  EXPECT_EQ(state(day7), "pending|0|NULL");
  // The files of a.webp ... d.webp lie outside the media folders: nothing is found on disk.
  EXPECT_EQ(pending_.load(), 2u);
  EXPECT_TRUE(console_.contains("📤 UPLOAD: queue ready (2 items pending)"));

  console_.clear();
  startup();  // nothing left to recover or expire: no lines about it
  EXPECT_FALSE(console_.contains("recovered"));
  EXPECT_FALSE(console_.contains("expired"));
}

TEST_F(StartupTest, TheWorkerCreatesTheTableOnAFreshFileAndTheSchemaSetUpAgrees) {
  testing::TempDir fresh;
  auto pool = db::Pool::open(db::PoolOptions{.path = fresh / "vantrell.db"});
  ASSERT_TRUE(pool.ok());
  ensure_upload_queue_schema(**pool);
  ensure_upload_queue_schema(**pool);  // the column exists now: its failure is ignored
  UploadJob j = job("a.webp");
  ASSERT_TRUE(insert_upload_row(**pool, j).ok());
  ASSERT_TRUE(db::run_migrations(**pool).ok());
  auto conn = db::Connection::open(fresh / "vantrell.db");
  ASSERT_TRUE(conn.ok());
  EXPECT_EQ(db::test::rows(*conn, "SELECT name FROM pragma_table_info('upload_queue')"),
            db::test::rows(this->conn(), "SELECT name FROM pragma_table_info('upload_queue')"));
  EXPECT_EQ(db::test::one(*conn,
                          "SELECT file_path, created_at LIKE '____-__-__T__:__:__.___Z' "
                          "FROM upload_queue"),
            j.file_path + "|1");
}

TEST_F(StartupTest, TheLegacyQueueFileIsMigratedOnceAndDeleted) {
  const auto shot = put("old/42_1007_20250304_1.webp");
  const auto clip = put("old/clip.h264");
  const auto queued = put("old/queued.webp");
  add(job_of(queued.string(), "Screenshot"));
  exec("UPDATE upload_queue SET status = 'failed'");
  const auto file = put("upload_queue.json", fmt::format(R"([
    {{"file_path": "{}", "metadata": null}},
    {{"file_path": "{}", "file_type": "Recording", "metadata": {{"structured_filename": "s/n",
      "description": "d", "app_name": "a", "user_id": "55", "tags": ["x","y"],
      "window_title": "w"}}}},
    {{"file_path": "{}", "file_type": "Screenshot"}},
    {{"file_path": "{}/old/missing.webp", "file_type": "Screenshot"}}
  ])",
                                                         shot.string(), clip.string(),
                                                         queued.string(), media().string()));
  startup();
  EXPECT_TRUE(console_.contains("📦 UPLOAD: migrated 2 items from legacy upload_queue.json"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(rows("SELECT file_type, IFNULL(user_id, 'NULL'), IFNULL(org_id, 'NULL'), "
                 "IFNULL(structured_filename, 'NULL'), IFNULL(description, 'NULL'), tags, "
                 "IFNULL(app_name, 'NULL'), IFNULL(window_title, 'NULL'), status FROM upload_queue "
                 "WHERE id > 1 ORDER BY id"),
            (std::vector<std::string>{
                // No metadata: the user from the name, no texts, no tags.
                "Unknown|1007|NULL|NULL|NULL|[]|NULL|NULL|pending",
                "Recording|55|NULL|s/n|d|[\"x\",\"y\"]|a|w|pending",
            }));
  EXPECT_EQ(one("SELECT status FROM upload_queue WHERE id = 1"), "failed");  // not added again

  console_.clear();
  put("upload_queue.json", "[]");
  startup();
  EXPECT_FALSE(console_.contains("migrated"));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(StartupTest, AnUnreadableLegacyQueueFileStays) {
  const auto file = put("upload_queue.json", R"([{"file_type": "Screenshot"}])");
  startup();
  EXPECT_TRUE(console_.contains("⚠️  UPLOAD: could not parse legacy queue JSON: "));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(one("SELECT COUNT(*) FROM upload_queue"), "0");
}

TEST_F(StartupTest, TheFailedUploadsFolderIsQueuedAndLeftInPlace) {
  const auto upper = put("failed_uploads/7_42_20250304_101500.JPG");
  const auto clip = put("failed_uploads/12_34_x.h264");
  put("failed_uploads/notes.txt");
  put("failed_uploads/sub/deep.webp");  // not walked into
  const auto known = put("failed_uploads/known.png");
  add(job_of(known.string(), "Screenshot"));
  startup();
  EXPECT_TRUE(console_.contains("📦 UPLOAD: migrated 2 items from failed_uploads/"));
  EXPECT_EQ(rows("SELECT file_path, file_type, IFNULL(user_id, 'NULL'), IFNULL(org_id, 'NULL'), "
                 "IFNULL(structured_filename, 'NULL'), IFNULL(description, 'NULL'), tags FROM "
                 "upload_queue WHERE id > 1 ORDER BY file_path"),
            (std::vector<std::string>{
                clip.string() + "|Recording|34|12|NULL|NULL|[\"recording\"]",
                upper.string() + "|Screenshot|42|7|7/42/2025-03-04/7_42_20250304_101500.JPG|NULL|"
                                 "[\"screenshot\"]",
            }));
  EXPECT_TRUE(fs::exists(upper));
  console_.clear();
  startup();  // everything has a row now
  EXPECT_FALSE(console_.contains("migrated"));
}

TEST_F(StartupTest, MediaFilesWithoutALiveRowAreQueued) {
  // What the recorder writes: org_user_session_date_time_screen.h264 beside its metadata file.
  const auto clip = put("recordings/12/34/2025-03-04/12_34_567_20250304_101500_1.h264");
  put("recordings/12/34/2025-03-04/12_34_567_20250304_101500_1metadata.json");
  const auto odd_clip = put("recordings/12/34/2025-03-04/clip.mp4");
  const auto shot = put("screenshots/7/42/2025-03-04/shot.webp");
  put("screenshots/7/42/2025-03-04/photo.jpg");  // not a kind the scan takes
  const auto given_up = put("screenshots/7/42/2025-03-04/given_up.png");
  const auto waiting = put("screenshots/7/42/2025-03-04/waiting.webp");
  for (const auto& p : {given_up, given_up, waiting}) add(job_of(p.string(), "Screenshot"));
  exec(
      "UPDATE upload_queue SET status = 'failed', retry_count = 3, last_error = 'e' "
      "WHERE id IN (1, 2)");

  startup();
  EXPECT_TRUE(console_.contains("🔍 UPLOAD: recovered 4 orphaned media files"));
  EXPECT_EQ(rows("SELECT file_type, user_id, org_id, IFNULL(session_id, 'NULL'), "
                 "IFNULL(structured_filename, 'NULL'), description, tags FROM upload_queue "
                 "WHERE id > 3 ORDER BY file_path"),
            (std::vector<std::string>{
                "Recording|34|12|567|12/34/2025-03-04/12_34_567_20250304_101500_recording.h264|"
                "Screen recording - Session 567|[\"recording\",\"video\",\"desktop\"]",
                "Recording|34|12|NULL|NULL||[\"recording\"]",
                "Screenshot|42|7|NULL|NULL||[\"screenshot\"]",
            }));
  EXPECT_EQ(rows("SELECT file_path FROM upload_queue WHERE id > 3 ORDER BY file_path"),
            (std::vector<std::string>{clip.string(), odd_clip.string(), shot.string()}));
  // Every 'failed' row of the path is given a fresh start.
  EXPECT_EQ(rows("SELECT status, retry_count, IFNULL(last_error, 'NULL') FROM upload_queue "
                 "WHERE id IN (1, 2)"),
            (std::vector<std::string>{"pending|0|NULL", "pending|0|NULL"}));
  EXPECT_EQ(pending_.load(), 6u);

  console_.clear();
  startup();
  EXPECT_FALSE(console_.contains("orphaned"));
  EXPECT_EQ(one("SELECT COUNT(*) FROM upload_queue"), "6");
}

// The names the capture code writes are read back: the recorder's chunk names, and screenshot
// names including the "-2" of a second file in the same second.
TEST_F(StartupTest, TheCaptureCodesOwnNamesAreReadBack) {
  platform::FakeClock clock({1'741'083'300, 0});  // 2025-03-04 10:15:00 UTC
  namespace screenshot = activity::screenshot;
  const fs::path shots = screenshot::media_folder("3", "7", "screenshots");
  fs::create_directories(shots);
  const std::string name = screenshot::screenshot_file_name(
      "3", "7", "1", "0b6f2c3a-1d2e-4f5a-9b8c-7d6e5f4a3b2c", "Code", 1);
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  auto first = screenshot::write_new_file(shots, name, bytes);
  auto second = screenshot::write_new_file(shots, name, bytes);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_NE(*first, *second);

  const fs::path clips = screenshot::media_folder("3", "7", "recordings");
  const std::string stem =
      activity::screen_recording::chunk_file_stem("3", "7", "1", "20250304_101500", 2);
  fs::create_directories(clips);
  std::ofstream(clips / (stem + ".h264")) << "v";
  std::ofstream(clips / (stem + "metadata.json")) << "{}";

  startup();
  EXPECT_EQ(rows("SELECT file_type, user_id, org_id, IFNULL(session_id, 'NULL'), "
                 "structured_filename FROM upload_queue ORDER BY file_path"),
            (std::vector<std::string>{
                "Recording|7|3|1|3/7/2025-03-04/3_7_1_20250304_101500_recording.h264",
                "Screenshot|7|3|NULL|3/7/2025-03-04/" + *second,  // "-" sorts before "."
                "Screenshot|7|3|NULL|3/7/2025-03-04/" + *first,
            }));
}

TEST_F(StartupTest, AFileSentButKeptOnDiskIsNotQueuedAgain) {
  const auto kept = put("screenshots/7/42/2025-03-04/kept.webp");
  const auto gone = put("screenshots/7/42/2025-03-04/gone.webp");
  for (const auto& p : {kept, gone}) {
    const auto id = add(job_of(p.string(), "Screenshot"));
    ASSERT_TRUE(mark_uploaded(*pool(), id).ok());
  }
  fs::remove(gone);
  exec("UPDATE upload_queue SET created_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-30 days')");
  startup();
  EXPECT_FALSE(console_.contains("orphaned"));
  // The row of the kept file outlives the retention; that of a file now gone is forgotten.
  EXPECT_EQ(rows("SELECT file_path, status FROM upload_queue"),
            std::vector<std::string>{kept.string() + "|uploaded"});
  EXPECT_EQ(pending_.load(), 0u);
}

// Another process's recorder may be writing a chunk into the same folder: a file written
// within the last chunk length is left to it, an older one is taken.
TEST_F(StartupTest, AFileWrittenWithinTheLastChunkLengthIsNotTaken) {
  state::Periods periods;
  periods.recording_chunk = std::chrono::minutes(5);
  state::ScopedPeriods scoped(periods);
  const std::string day = "recordings/12/34/2025-03-04/";
  const auto growing = put(day + "12_34_567_20250304_101500_1.h264");
  const auto finished = put(day + "12_34_567_20250304_100000_1.h264");
  const auto shot = put("screenshots/7/42/2025-03-04/shot.webp");
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(growing, now - std::chrono::seconds(2));
  fs::last_write_time(shot, now - std::chrono::minutes(4));
  fs::last_write_time(finished, now - std::chrono::minutes(6));

  startup();
  EXPECT_EQ(rows("SELECT file_path FROM upload_queue"),
            std::vector<std::string>{finished.string()});

  // Once it has been left alone for a chunk length, the next start takes it.
  fs::last_write_time(growing, now - std::chrono::minutes(6));
  startup();
  EXPECT_EQ(one("SELECT COUNT(*) FROM upload_queue WHERE file_path = '" + growing.string() + "'"),
            "1");
}

TEST_F(StartupTest, TheScanFollowsNoLinksAndTakesRegularFilesOnly) {
  const auto outside = dir_.write("outside/secret.png", "s");
  const auto day = media() / "screenshots/7/42/2025-03-04";
  fs::create_directories(day);
  fs::create_symlink(outside, day / "link.png");
  fs::create_directory_symlink(dir_ / "outside", day / "linked-folder");
  fs::create_directory_symlink(media() / "screenshots", day / "loop");  // back into the tree
  fs::create_directory(day / "folder.webp");
  startup();
  EXPECT_EQ(one("SELECT COUNT(*) FROM upload_queue"), "0");
  EXPECT_FALSE(console_.contains("orphaned"));
}

}  // namespace
}  // namespace vl::upload
