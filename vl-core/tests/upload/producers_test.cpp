#include "upload/producers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "queue_db.h"
#include "rt/runtime.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"
#include "upload/startup.h"

namespace vl::upload {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

// 2024-05-03 10:15:00 UTC; the fake clock runs two hours east of UTC.
constexpr platform::UnixTime kNow{1'714'731'300, 0};

void login(std::uint64_t user, std::uint64_t org) {
  state::User u;
  u.user_id = user;
  u.organisation_id = org;
  *state::CURRENT_USER->lock() = u;
}

class ProducerTest : public ::testing::Test {
 protected:
  void SetUp() override { login(1007, 42); }
  void TearDown() override { *state::CURRENT_USER->lock() = std::nullopt; }
  std::vector<UploadJob> taken() {
    std::vector<UploadJob> out;
    while (auto j = jobs_->try_recv()) out.push_back(std::move(*j));
    return out;
  }

  platform::FakeClock clock_{kNow, 2 * 3600};
  console::Capture console_;
  testing::TempDir dir_;
  std::shared_ptr<JobChannel> jobs_ = std::make_shared<JobChannel>();
  std::shared_ptr<PendingCount> pending_ = std::make_shared<PendingCount>(0);
  UploadQueue queue_{jobs_, pending_};
};

TEST_F(ProducerTest, ScreenshotsCarryTheUserAndTheLocalDay) {
  queue_.enqueue_screenshot("/m/s.webp", "s.webp", "Code", "main.cpp");
  queue_.enqueue_suspicious_screenshot("/m/u.webp", "u.webp", "Code", "main.cpp", {"a", "b"});
  queue_.enqueue_suspicious_screenshot("/m/v.webp", "v.webp", "Term", "sh", {});
  const auto jobs = taken();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], (UploadJob{.file_path = "/m/s.webp",
                                .file_type = "Screenshot",
                                .user_id = "1007",
                                .org_id = "42",
                                .session_id = std::nullopt,
                                .structured_filename = "42/1007/2024-05-03/s.webp",
                                .description = "Screenshot - Code - main.cpp",
                                .tags = R"(["screenshot","desktop"])",
                                .app_name = "Code",
                                .window_title = "main.cpp"}));
  EXPECT_EQ(jobs[1].structured_filename, "42/1007/2024-05-03/suspicious/u.webp");
  EXPECT_EQ(jobs[1].description, "Suspicious Activity Screenshot - [a, b] - Code - main.cpp");
  EXPECT_EQ(jobs[1].tags, R"(["screenshot","desktop","suspicious_activity","a","b"])");
  EXPECT_EQ(jobs[1].file_type, "Screenshot");
  EXPECT_EQ(jobs[2].description, "Suspicious Activity Screenshot - [] - Term - sh");
  EXPECT_EQ(jobs[2].tags, R"(["screenshot","desktop","suspicious_activity"])");
  EXPECT_EQ(queue_.pending_count(), 3u);

  // Just after local midnight the new day is used, whatever the file's own name says.
  clock_.set({1'714'773'600 + 30, 0});  // 2024-05-03 22:00:30 UTC = 2024-05-04 00:00:30 local
  queue_.enqueue_screenshot("/m/t.webp", "42_1007_20240503_235959.webp", "Code", "x");
  EXPECT_EQ(taken().at(0).structured_filename, "42/1007/2024-05-04/42_1007_20240503_235959.webp");
}

TEST_F(ProducerTest, NothingIsQueuedWithoutAUserOrAVideoFile) {
  *state::CURRENT_USER->lock() = std::nullopt;
  queue_.enqueue_screenshot("/m/s.webp", "s.webp", "a", "w");
  queue_.enqueue_suspicious_screenshot("/m/u.webp", "u.webp", "a", "w", {"p"});
  queue_.enqueue_recording("/m/none.h264", std::nullopt, "1", "2", "3");  // needs no user
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(queue_.pending_count(), 0u);
  const auto errors = console_.err_lines();
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "❌ UPLOAD: No user context for screenshot — dropping /m/s.webp",
                        "❌ UPLOAD: No user context for suspicious screenshot — dropping /m/u.webp",
                        "❌ UPLOAD: video not found — dropping /m/none.h264"}));
}

TEST_F(ProducerTest, RecordingNamesComeFromTheChunkFileOrTheClock) {
  struct Case {
    std::string file;
    std::string structured;
  };
  const Case cases[] = {
      // As the recorder names a chunk: org_user_session_date_time_screen.h264.
      {"42_1007_0_20240503_101500_1.h264",
       "42/1007/2024-05-03/42_1007_abc_20240503_101500_recording.h264"},
      // Five parts: the extension stays in the time stamp.
      {"a_b_c_20240503_101500.h264",
       "42/1007/2024-05-03/42_1007_abc_20240503_101500.h264_recording.h264"},
      // Four parts or fewer, or a date part too short: the local clock (12:15:00 local).
      {"chunk_1.h264", "42/1007/2024-05-03/42_1007_abc_20240503_121500_recording.h264"},
      {"a_b_c_2024_101500.h264", "42/1007/2024-05-03/42_1007_abc_20240503_121500_recording.h264"},
  };
  for (const Case& c : cases) {
    const auto video = dir_.write(c.file, "h264");
    queue_.enqueue_recording(video.string(), (dir_ / "x_1metadata.json").string(), "42", "1007",
                             "abc");
    const auto jobs = taken();
    ASSERT_EQ(jobs.size(), 1u) << c.file;
    EXPECT_EQ(jobs[0], (UploadJob{.file_path = video.string(),
                                  .file_type = "Recording",
                                  .user_id = "1007",
                                  .org_id = "42",
                                  .session_id = "abc",
                                  .structured_filename = c.structured,
                                  .description = "Screen recording - Session abc",
                                  .tags = R"(["recording","video","desktop"])",
                                  .app_name = std::nullopt,
                                  .window_title = std::nullopt}))
        << c.file;
  }
}

TEST_F(ProducerTest, AClosedQueueDropsJobsButStillCountsThem) {
  jobs_->close();
  queue_.enqueue_screenshot("/m/s.webp", "s.webp", "a", "w");
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(queue_.pending_count(), 1u);
  EXPECT_TRUE(console_.err_lines().empty());
}

// The whole road: the worker on its runtime, a producer's job, the server.
class QueueEndToEnd : public test::QueueDb {
 protected:
  void SetUp() override {
    QueueDb::SetUp();
    login(7, 3);
    service_.on("POST", "/api/v1/media/upload",
                Reply{.status = 201,
                      .body = R"({"success":true,"data":{"id":1,"url":"https://cdn.test/s",)"
                              R"("type":"image","fileName":"s","uploadedAt":1}})"});
  }
  void TearDown() override { *state::CURRENT_USER->lock() = std::nullopt; }

  rt::JoinHandle<void> start(std::filesystem::path db) {
    return rt::spawn(rt::upload(),
                     run_upload_processor(std::move(db), service_.url(), jobs_, pending_));
  }
  // Polls generously: the machine may be loaded.
  template <typename F>
  static bool eventually(F done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  testing::FakeService service_;
  platform::FakeCredentialStore store_;
  platform::FakeEnv env_{
      {{"ACCESS_TOKEN", testing::make_jwt("{}")}, {"VL_MEDIA_DIR", (dir_ / "media").string()}}};
  console::Capture console_;
  std::shared_ptr<JobChannel> jobs_ = std::make_shared<JobChannel>();
  std::shared_ptr<PendingCount> pending_ = std::make_shared<PendingCount>(0);
  UploadQueue queue_{jobs_, pending_};
};

TEST_F(QueueEndToEnd, AQueuedFileIsUploadedAtOnceNotAtTheNextTick) {
  state::Periods p = state::fast_periods();
  p.upload_tick = 1h;  // only the first tick, at the start, falls within the test
  state::ScopedPeriods periods(p);
  const std::int64_t waiting = add(job("before.webp"));  // sent by the first tick's cycle
  auto worker = start(db_path());
  // The row goes after the server has answered: wait for the row, not for the request.
  ASSERT_TRUE(eventually([&] { return state(waiting) == "<no row>"; }));
  EXPECT_EQ(service_.requests().size(), 1u);

  const auto files = std::vector{dir_.write("media/a.webp", "A"), dir_.write("media/b.webp", "B"),
                                 dir_.write("media/c.webp", "C")};
  for (const auto& f : files)
    queue_.enqueue_screenshot(f.string(), f.filename().string(), "app", "w");
  ASSERT_TRUE(eventually([&] {
    return service_.requests().size() == 4 && one("SELECT COUNT(*) FROM upload_queue") == "0";
  }));
  for (const auto& f : files) EXPECT_FALSE(std::filesystem::exists(f));
  EXPECT_TRUE(console_.contains("📤 UPLOAD: queue ready (1 items pending)"));

  jobs_->close();  // the loop ends once nothing more can come
  EXPECT_TRUE(worker.wait().ok());
}

TEST_F(QueueEndToEnd, AWorkerWithoutItsDatabaseRefusesJobsFromThenOn) {
  const auto blocker = dir_.write("not-a-folder", "x");
  auto worker = start(blocker / "vantrell.db");
  EXPECT_TRUE(worker.wait().ok());
  EXPECT_TRUE(console_.contains("❌ UPLOAD: cannot open DB pool — queue disabled: "));
  EXPECT_TRUE(jobs_->closed());
  queue_.enqueue_screenshot((dir_ / "s.webp").string(), "s.webp", "a", "w");
  EXPECT_EQ(jobs_->size(), 0u);
  EXPECT_EQ(queue_.pending_count(), 1u);
}

}  // namespace
}  // namespace vl::upload
