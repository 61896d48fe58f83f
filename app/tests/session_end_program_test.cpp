// The real program at the end of a desktop session: a termination signal while it tracks and
// its server never answers, the end of its display, and a second start while it records.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "page_driver.h"
#include "program_process.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"

namespace vl::session_end {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::Program;

// An interval every 2 s; the timed syncs, the heartbeat, the screenshots, the upload worker
// and the sync after a stop wait an hour, so only the shutdown's own sync talks to the server.
constexpr std::string_view kPeriods =
    "activity_turn=250,activity_tick=2000,minute=3600000,heartbeat=3600000,"
    "post_stop_delay=3600000,sync_minute=3600000,auto_sync=3600000,upload_tick=3600000,"
    "startup_auto_sync_delay=3600000";

// Signs the user in as the page does after a login, and starts tracking.
constexpr std::string_view kSignInAndTrack = R"js(
  const vl = window.vlShell;
  await vl.invoke("set_login_status", { value: true, user: {
    id: "41", userId: 41, fullName: "Ana", email: "ana@example.com", accessLevel: "user",
    organisation: "Org", organisationId: 9 } });
  return await vl.invoke("start_tracking_users_activity", {});
)js";

constexpr std::string_view kSignInFormReady = R"js(
  const email = document.getElementById("signin-email");
  return !!email && !email.disabled;
)js";

// Each row of the query's answer, its columns joined with "|"; the error text when it fails.
std::vector<std::string> query(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    out.push_back(std::string("cannot open: ") + sqlite3_errmsg(db));
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 10'000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    out.push_back(std::string("cannot prepare: ") + sqlite3_errmsg(db));
    sqlite3_close(db);
    return out;
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += '|';
      const auto* text = sqlite3_column_text(stmt, i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    out.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) out.push_back(std::string("failed: ") + sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

std::string one(const fs::path& file, const std::string& sql) {
  auto rows = query(file, sql);
  return rows.empty() ? std::string() : rows.front();
}

// The program's database below its data folder, once it exists.
fs::path database_in(const fs::path& data) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path().filename() == "vantrell.db") return it->path();
  }
  return {};
}

std::string logs(const Program& program) {
  return fmt::format("\n--- stdout:\n{}\n--- stderr:\n{}", program.out(), program.err());
}

bool says(const Program& program, std::string_view line) {
  return program.out().find(line) != std::string::npos;
}

// Polls the page script until it answers `expected`.
bool page_answers(const fs::path& driver, std::string_view script, const json::Value& expected,
                  std::chrono::milliseconds limit = 90s) {
  return eventually(
      [&] {
        auto answer = testing::run_in_page(driver, script);
        auto* value = std::get_if<json::Value>(&answer);
        return value && *value == expected;
      },
      limit);
}

TEST(SessionEnd, SigtermWhileTrackingWithAServerThatNeverAnswersEndsInTimeWithCodeZero) {
  testing::BlackHole server;
  Program program;
  const fs::path driver = program.dir / "driver.sock";
  program.start({{"API_BASE_URL", server.url()},
                 {"VL_PUBLIC_PROBES", server.url()},
                 {"ACCESS_TOKEN", testing::jwt_expiring_at(std::time(nullptr) + 86'400)},
                 {"VL_PERIODS", std::string(kPeriods)},
                 {"VL_TEST_DRIVER", driver.string()},
                 {"XDG_CONFIG_HOME", (program.dir / "config").string()}});
  ASSERT_TRUE(eventually([&] { return says(program, "✅ All services initialized successfully"); }))
      << logs(program);
  ASSERT_TRUE(page_answers(driver, kSignInFormReady, json::Value(true))) << logs(program);
  ASSERT_TRUE(
      page_answers(driver, kSignInAndTrack, json::Value("Tracking initialization started"), 10s))
      << logs(program);
  // Two intervals are stored, unsent: the shutdown's sync will try to send them.
  ASSERT_TRUE(eventually([&] {
    const std::string out = program.out();
    std::size_t n = 0;
    for (auto at = out.find("📊 Activity logged"); at != std::string::npos;
         at = out.find("📊 Activity logged", at + 1))
      ++n;
    return n >= 2;
  })) << logs(program);

  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(program.pid, SIGTERM), 0);
  const int code = program.wait_exit(90s);
  const auto took = std::chrono::steady_clock::now() - signalled;
  ASSERT_EQ(code, 0) << logs(program);
  // The graceful shutdown's limit (10 s) and the waits for threads (5 s each) at most, with
  // room for a loaded machine; a sync left waiting on the server would hold it a minute.
  EXPECT_LT(took, 40s) << logs(program);
  EXPECT_GE(server.accepted(), 1) << "the shutdown's sync reached the server";
  EXPECT_NE(program.err().find("⏰ Final sync timeout"), std::string::npos) << logs(program);

  // The quit path ran: the partial interval, the logger session's end and the clean-up.
  for (std::string_view line :
       {"🛑 Termination signal received - quitting", "🔄 Starting graceful shutdown sequence...",
        "✅ force_flush: partial interval saved", "✅ Graceful shutdown sequence completed",
        "🧹 Performing cleanup on exit"}) {
    EXPECT_TRUE(says(program, line)) << line << logs(program);
  }
  const fs::path db = database_in(program.dir / "data");
  ASSERT_FALSE(db.empty());
  EXPECT_EQ(one(db,
                "SELECT COUNT(*) FROM activity_intervals WHERE notes = "
                "'partial_interval_on_stop' AND synced_to_server = 0"),
            "1");
  EXPECT_GE(std::stoi(one(db, "SELECT COUNT(*) FROM activity_intervals")), 3);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM session_summaries WHERE end_time IS NOT NULL"), "1");
}

// An X server of the test's own, which the test stops as the end of a desktop session does.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
               "tcp", "-noreset", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() { stop(); }

  const std::string& display() const { return display_; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(SessionEnd, WhenItsDisplayEndsTheQuitRunsWithoutItAndTheCodeIsZero) {
  OwnXServer x;
  ASSERT_FALSE(x.display().empty());
  Program program;
  program.start({{"DISPLAY", x.display()}, {"VL_PERIODS", std::string(kPeriods)}});
  ASSERT_TRUE(eventually([&] { return says(program, "✅ All services initialized successfully"); }))
      << logs(program);

  x.stop();
  EXPECT_EQ(program.wait_exit(90s), 0) << logs(program);
  EXPECT_NE(program.err().find("⚠️ The display connection was lost - quitting"),
            std::string::npos)
      << logs(program);
  for (std::string_view line :
       {"🔄 Starting graceful shutdown sequence...", "✅ Graceful shutdown sequence completed",
        "🧹 Performing cleanup on exit"}) {
    EXPECT_TRUE(says(program, line)) << line << logs(program);
  }
}

TEST(SessionEnd, ASecondStartLeavesTheRunningInstancesQueueAndFilesAlone) {
  Program first;
  const fs::path media = first.dir / "media";
  first.start({{"VL_MEDIA_DIR", media.string()}, {"VL_PERIODS", std::string(kPeriods)}});
  ASSERT_TRUE(eventually([&] {
    return says(first, "✅ All services initialized successfully") &&
           says(first, "📤 UPLOAD: queue ready");
  })) << logs(first);
  const fs::path db = database_in(first.dir / "data");
  ASSERT_FALSE(db.empty());

  // A file on its way to the server, and a recording chunk still being written.
  ASSERT_TRUE(query(db,
                    "INSERT INTO upload_queue (file_path, file_type, status) VALUES "
                    "('/elsewhere/shot.webp', 'Screenshot', 'uploading')")
                  .empty());
  const fs::path chunk = first.dir.write(
      "media/recordings/9/41/2026-12-15/9_41_1_20261215_010000_0.h264", "half a chunk");

  Program second;
  second.start({{"XDG_DATA_HOME", (first.dir / "data").string()},
                {"VL_MEDIA_DIR", media.string()},
                {"VL_PERIODS", std::string(kPeriods)}});
  EXPECT_EQ(second.wait_exit(60s), 0) << logs(second);
  // It handed over before it started anything of its own.
  EXPECT_FALSE(says(second, "UPLOAD")) << logs(second);
  EXPECT_FALSE(says(second, "Global state initialized")) << logs(second);

  EXPECT_EQ(query(db, "SELECT file_path, status FROM upload_queue"),
            std::vector<std::string>{"/elsewhere/shot.webp|uploading"});
  EXPECT_EQ(Program::read(chunk), "half a chunk");
  // The first instance runs on.
  EXPECT_EQ(first.wait_exit(1s), -1) << logs(first);
}

}  // namespace
}  // namespace vl::session_end
