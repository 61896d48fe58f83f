#include "upload/worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "queue_db.h"
#include "rt/task.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"

namespace vl::upload {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

constexpr std::string_view kUploadPath = "/api/v1/media/upload";

std::string asset(std::string_view url = "https://cdn.test/x", bool success = true) {
  return fmt::format(
      R"({{"success":{},"data":{{"id":1,"url":"{}","type":"image","fileName":"x","uploadedAt":1}}}})",
      success ? "true" : "false", url);
}

state::Periods quick_periods() {
  state::Periods p = state::fast_periods();
  p.upload_pause = 1ms;
  p.upload_backoff_step = 1ms;
  p.upload_tick = 1h;
  return p;
}

class WorkerTest : public test::QueueDb {
 protected:
  void SetUp() override {
    QueueDb::SetUp();
    state::User u;
    u.user_id = 7;
    u.organisation_id = 3;
    *state::CURRENT_USER->lock() = u;
    accept();
    worker_.emplace(pool(), service_.url(), pending_);
  }
  void TearDown() override { *state::CURRENT_USER->lock() = std::nullopt; }

  void accept() { service_.on("POST", kUploadPath, Reply{.status = 200, .body = asset()}); }
  void answer(int status, std::string body) {
    service_.on("POST", kUploadPath, Reply{.status = status, .body = std::move(body)});
  }
  void cycle() { ASSERT_TRUE(rt::block_on(worker_->run_upload_cycle()).ok()); }
  // The file names the server received, in order.
  std::vector<std::string> sent() {
    std::vector<std::string> names;
    for (const auto& r : service_.requests_to(kUploadPath))
      names.push_back(r.parts.empty() ? "" : r.parts[0].filename);
    return names;
  }

  testing::FakeService service_;
  platform::FakeCredentialStore store_;
  platform::FakeEnv env_{{{"ACCESS_TOKEN", testing::make_jwt(R"({"sub":"7"})")},
                          {"VL_MEDIA_DIR", (dir_ / "media").string()}}};
  state::ScopedPeriods periods_{quick_periods()};
  console::Capture console_;
  std::shared_ptr<PendingCount> pending_ = std::make_shared<PendingCount>(0);
  std::optional<UploadWorker> worker_;
};

TEST_F(WorkerTest, SendsTheLoggedInUsersOldestTenThenTheRest) {
  std::vector<std::int64_t> mine;
  for (int i = 0; i < 12; ++i) mine.push_back(add(job(fmt::format("m{:02}.webp", i))));
  for (int i = 0; i < 12; ++i) age(mine[i], 1000 - i);  // m00 is the oldest
  const std::int64_t other = add(job("other.webp", "8"));
  age(other, 5000);

  cycle();
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(fmt::format("3/7/2025-03-04/m{:02}.webp", i));
  EXPECT_EQ(sent(), expected);
  EXPECT_TRUE(console_.contains("✅ UPLOAD: 3/7/2025-03-04/m00.webp → https://cdn.test/x"));
  EXPECT_TRUE(console_.contains("✅ UPLOAD: 10 file(s) uploaded this cycle"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "media" / "m00.webp"));
  EXPECT_EQ(rows("SELECT user_id, status FROM upload_queue ORDER BY id"),
            (std::vector<std::string>{"7|pending", "7|pending", "8|pending"}));
  EXPECT_EQ(pending_->load(), 3u);

  service_.clear_requests();
  cycle();
  EXPECT_EQ(sent(),
            (std::vector<std::string>{"3/7/2025-03-04/m10.webp", "3/7/2025-03-04/m11.webp"}));
  EXPECT_EQ(rows("SELECT user_id FROM upload_queue"), std::vector<std::string>{"8"});
  EXPECT_EQ(worker_->last_backoff(), 0ms);
}

TEST_F(WorkerTest, EachFailureIsRecordedByKind) {
  struct Case {
    int status;
    std::string body;
    std::string state;  // status|retry_count|last_error
  };
  const Case cases[] = {
      {500, "boom", "pending|1|Upload failed with status 500 Internal Server Error: boom"},
      {202, "", "pending|1|Upload failed with status 202 Accepted: "},
      {401, "", "pending|0|Authentication failed. Token may be expired."},
      // Only the status makes an authentication failure, not the words of a message.
      {500, "upstream said 401",
       "pending|1|Upload failed with status 500 Internal Server "
       "Error: upstream said 401"},
      {403, "Authentication failed. Token may be expired.",
       "pending|1|Upload failed with status 403 Forbidden: Authentication failed. Token may be "
       "expired."},
      // An answer that says it did not succeed is a counted failure; the file stays.
      {200, asset("https://cdn.test/x", false),
       "pending|1|Server reported the upload as not successful"},
  };
  for (const Case& c : cases) {
    answer(c.status, c.body);
    const UploadJob j = job("f.webp");
    const std::int64_t id = add(j);
    cycle();
    EXPECT_EQ(state(id), c.state) << c.status << " " << c.body;
    EXPECT_TRUE(std::filesystem::exists(j.file_path));
    EXPECT_TRUE(console_.contains(fmt::format("❌ UPLOAD: {}: ", j.file_path)));
    exec("DELETE FROM upload_queue");
  }
}

// A screenshot's name carries its time; one taken at 14:01:30 has "_140130_" in it, and a
// file that cannot be read is a counted failure whatever its name says.
TEST_F(WorkerTest, AFileErrorNamingA401IsCounted) {
  UploadJob j = job("shot_140130_401.webp", "7", false);
  std::filesystem::create_directories(j.file_path);  // present, but not readable as a file
  const std::int64_t id = add(j);
  cycle();
  const std::string after = state(id);
  EXPECT_TRUE(after.starts_with("pending|1|Failed to read file ")) << after;
  EXPECT_NE(after.find("_140130_401"), std::string::npos) << after;
  EXPECT_TRUE(sent().empty());
}

TEST_F(WorkerTest, ThreeCountedFailuresGiveTheRowUp) {
  answer(500, "down");
  const std::int64_t id = add(job("f.webp"));
  cycle();
  cycle();
  EXPECT_EQ(state(id).substr(0, 10), "pending|2|");
  cycle();
  EXPECT_EQ(state(id).substr(0, 9), "failed|3|");
  service_.clear_requests();
  cycle();
  EXPECT_TRUE(sent().empty());  // given up: never fetched again
}

TEST_F(WorkerTest, BackOffFollowsTheFailuresSinceTheLastSuccess) {
  // The server takes files named ok*, refuses the rest.
  service_.on("POST", kUploadPath, [](const testing::RecordedRequest& r) {
    const bool ok = !r.parts.empty() && r.parts[0].filename.find("/ok") != std::string::npos;
    return ok ? Reply{.status = 200, .body = asset()} : Reply{.status = 500, .body = "no"};
  });
  const auto step = state::periods().upload_backoff_step;

  add(job("bad1.webp"));
  cycle();
  EXPECT_EQ(worker_->last_backoff(), step * 1);
  exec("DELETE FROM upload_queue");

  const auto first = add(job("bad2.webp"));
  const auto second = add(job("bad3.webp"));
  age(first, 20);
  age(second, 10);
  cycle();
  EXPECT_EQ(worker_->last_backoff(), step * 3);  // failures of earlier cycles count too
  exec("DELETE FROM upload_queue");

  // A success resets the count: success then two failures pauses for two.
  const std::int64_t ids[] = {add(job("ok1.webp")), add(job("bad4.webp")), add(job("bad5.webp"))};
  age(ids[0], 30);
  age(ids[1], 20);
  age(ids[2], 10);
  cycle();
  EXPECT_EQ(worker_->consecutive_failures(), 2u);
  EXPECT_EQ(worker_->last_backoff(), step * 2);
  exec("DELETE FROM upload_queue");

  cycle();  // an empty batch never pauses
  EXPECT_EQ(worker_->last_backoff(), 0ms);

  add(job("gone.webp", "7", false));  // only a missing file: earlier failures still pause
  cycle();
  EXPECT_EQ(worker_->last_backoff(), step * 2);

  for (int i = 0; i < 10; ++i) add(job(fmt::format("bad-many{}.webp", i)));
  cycle();
  EXPECT_EQ(worker_->consecutive_failures(), 12u);
  EXPECT_EQ(worker_->last_backoff(), step * 10);  // capped
}

TEST_F(WorkerTest, AMissingFileLosesItsRowQuietly) {
  const std::int64_t id = add(job("gone.webp", "7", false));
  console_.clear();
  cycle();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(state(id), "<no row>");
  EXPECT_FALSE(console_.contains("UPLOAD"));
  EXPECT_EQ(worker_->consecutive_failures(), 0u);
}

TEST_F(WorkerTest, KeepUploadsLocalKeepsTheFileAndRemembersItWasSent) {
  struct Case {
    std::optional<std::string> value;
    bool kept;
  };
  const Case cases[] = {
      {std::nullopt, false}, {"true", true}, {"TRUE", false}, {" true", false}, {"yes", false}};
  for (const Case& c : cases) {
    if (c.value)
      env_.set("KEEP_UPLOADS_LOCAL", *c.value);
    else
      env_.unset("KEEP_UPLOADS_LOCAL");
    const UploadJob j = job("k.webp");
    const std::int64_t id = add(j);
    cycle();
    const std::string label = c.value.value_or("<unset>");
    EXPECT_EQ(std::filesystem::exists(j.file_path), c.kept) << label;
    EXPECT_EQ(state(id), c.kept ? "uploaded|0|NULL" : "<no row>") << label;
    EXPECT_EQ(count_pending_uploads(*pool()), 0) << label;
    exec("DELETE FROM upload_queue");
  }
}

TEST_F(WorkerTest, WithoutTokenOrUserNothingIsTouched) {
  platform::FakeClock clock;
  const std::int64_t id = add(job("f.webp"));
  env_.unset("ACCESS_TOKEN");
  const auto warnings = [&] {
    const auto lines = console_.out_lines();
    return std::count(lines.begin(), lines.end(), "🔴 UPLOAD: no access token — queue paused");
  };
  cycle();
  cycle();
  cycle();
  EXPECT_EQ(warnings(), 1);
  clock.advance(300s);  // exactly five minutes is not enough
  cycle();
  EXPECT_EQ(warnings(), 1);
  clock.advance(1ms);
  cycle();
  EXPECT_EQ(warnings(), 2);

  env_.set("ACCESS_TOKEN", testing::make_jwt("{}"));
  *state::CURRENT_USER->lock() = std::nullopt;
  cycle();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(state(id), "pending|0|NULL");
  EXPECT_EQ(worker_->last_backoff(), 0ms);
}

TEST_F(WorkerTest, TheStoredErrorIsCutBeforeACharacterThatCrossesByte512) {
  const std::string prefix = "Upload failed with status 500 Internal Server Error: ";
  const std::string body = std::string(511 - prefix.size(), 'a') + "é" + std::string(100, 'b');
  answer(500, body);
  const std::int64_t id = add(job("f.webp"));
  cycle();
  const std::string stored =
      one(fmt::format("SELECT last_error FROM upload_queue WHERE id = {}", id));
  EXPECT_EQ(stored, prefix + std::string(511 - prefix.size(), 'a'));
  EXPECT_EQ(stored_error(std::string(600, 'x')).size(), 512u);
  EXPECT_EQ(stored_error("short"), "short");
}

TEST_F(WorkerTest, DatabaseFailuresAreReportedAndTheJobDropped) {
  exec("DROP TABLE upload_queue");
  pending_->store(5);
  rt::block_on(worker_->insert_job(job("f.webp")));
  EXPECT_TRUE(console_.contains("❌ UPLOAD: DB insert failed: "));
  EXPECT_EQ(pending_->load(), 4u);
  cycle();
  EXPECT_TRUE(console_.contains("❌ UPLOAD: DB fetch failed: "));
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace vl::upload
