#include "upload/worker.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "rt/timer.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "sync/access_token.h"
#include "upload/blocking.h"

namespace vl::upload {

namespace {

// An answer that reads as a success but says the upload did not succeed.
constexpr std::string_view kNotAccepted = "Server reported the upload as not successful";

// Decided by the answer's status (only an answer 401 gives this text), never by what a file
// name or a server's message happens to contain.
bool is_auth_failure(std::string_view error) { return error == kAuthenticationFailed; }

bool keep_uploads_local() { return platform::env().get("KEEP_UPLOADS_LOCAL") == "true"; }

// Whether the file's metadata can be read (it exists and is reachable).
bool file_present(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

UploadWorker::UploadWorker(std::shared_ptr<db::Pool> pool, std::string base_url,
                           std::shared_ptr<PendingCount> pending)
    : pool_(std::move(pool)), base_url_(std::move(base_url)), pending_(std::move(pending)) {}

rt::Task<void> UploadWorker::run(JobChannel& jobs) {
  rt::Interval ticks(state::periods().upload_tick);
  std::mt19937 coin(std::random_device{}());
  for (;;) {
    if (jobs.closed() && jobs.size() == 0) co_return;
    const bool tick_due = std::chrono::steady_clock::now() >= ticks.due();
    bool tick = false;
    std::optional<UploadJob> job;
    if (tick_due && jobs.size() > 0) {
      // Both are ready: either may go first, the other stays ready for the next turn.
      tick = (coin() & 1) != 0;
      if (!tick) job = jobs.try_recv();
      if (!tick && !job) tick = true;
    } else if (tick_due) {
      tick = true;
    } else {
      const auto wait = ticks.due() - std::chrono::steady_clock::now();
      auto received = co_await rt::timeout(wait, jobs.recv());
      if (!received) {
        tick = true;
      } else if (!*received) {
        co_return;  // closed: no job will come any more
      } else {
        job = std::move(**received);
      }
    }

    if (tick) {
      co_await ticks.tick();
      auto expire = [pool = pool_] {
        expire_old_uploads(*pool);
        return ok_unit;
      };
      co_await on_blocking_pool(std::move(expire));
    } else {
      co_await insert_job(std::move(*job));
      while (auto more = jobs.try_recv()) co_await insert_job(std::move(*more));
    }
    if (auto cycle = co_await run_upload_cycle(); !cycle) co_return;
  }
}

rt::Task<void> UploadWorker::insert_job(UploadJob job) {
  auto insert = [pool = pool_, job = std::move(job)] { return insert_upload_row(*pool, job); };
  auto id = co_await on_blocking_pool(std::move(insert));
  if (id) co_return;
  console::errf("❌ UPLOAD: DB insert failed: {}", id.error());
  std::size_t count = pending_->load();
  while (count > 0 && !pending_->compare_exchange_weak(count, count - 1)) {
  }
}

void UploadWorker::warn_no_token() {
  const auto now = platform::clock().monotonic();
  if (last_token_warning_ && now - *last_token_warning_ <= kTokenWarningEvery) return;
  console::out("🔴 UPLOAD: no access token — queue paused");
  last_token_warning_ = now;
}

rt::Task<Status<>> UploadWorker::run_upload_cycle() {
  last_backoff_ = std::chrono::milliseconds(0);
  auto find_token = [] { return sync::get_access_token(); };
  Result<std::string> token = co_await on_blocking_pool(std::move(find_token));
  if (!token || token->empty()) {
    warn_no_token();
    co_return ok_unit;
  }
  auto user = state::get_current_user();
  if (!user || !*user) co_return ok_unit;
  const std::string user_id = fmt::format("{}", (*user)->user_id);

  auto select = [pool = pool_, user_id] {
    return select_pending_batch(*pool, user_id, kBatchSize);
  };
  auto rows = co_await on_blocking_pool(std::move(select));
  if (!rows) {
    console::errf("❌ UPLOAD: DB fetch failed: {}", rows.error());
    co_return ok_unit;
  }
  if (rows->empty()) co_return ok_unit;

  auto claim = [pool = pool_, ids = collect_row_ids(*rows)] { return claim_batch(*pool, ids); };
  (void)co_await on_blocking_pool(std::move(claim));  // unclaimed rows are uploaded all the same

  auto api = build_api_client(base_url_, std::move(token).value());
  if (!api) {
    console::errf("❌ UPLOAD: Failed to create HTTP client: {}", api.error());
    co_return Err{std::string("Failed to create HTTP client")};
  }
  uploaded_this_cycle_ = 0;
  for (const FetchedRow& row : *rows) {
    if (co_await upload_row(*api, row)) co_await rt::sleep(state::periods().upload_pause);
  }
  if (uploaded_this_cycle_ > 0)
    console::outf("✅ UPLOAD: {} file(s) uploaded this cycle", uploaded_this_cycle_);

  auto count = [pool = pool_] { return count_pending_uploads(*pool); };
  const std::int64_t pending = co_await on_blocking_pool(std::move(count));
  pending_->store(static_cast<std::size_t>(std::max<std::int64_t>(pending, 0)));

  // Only a success resets the failures: a cycle of missing files still pauses for earlier ones.
  last_backoff_ =
      state::periods().upload_backoff_step * std::min(consecutive_failures_, kMaxBackoffSteps);
  if (last_backoff_.count() > 0) co_await rt::sleep(last_backoff_);
  co_return ok_unit;
}

rt::Task<bool> UploadWorker::upload_row(const ApiClient& api, const FetchedRow& row) {
  if (!row.id || !row.file_path) co_return false;  // stays 'uploading' until the next start
  const std::int64_t id = *row.id;
  const std::string path = *row.file_path;

  if (!file_present(path)) {
    auto forget = [pool = pool_, id] { return delete_upload_row(*pool, id); };
    (void)co_await on_blocking_pool(std::move(forget));
    co_return false;
  }

  // Sending and storing what became of it are one job: when the program ends, the jobs
  // already running finish though the worker does not resume, so a file the server accepted
  // is never left queued to be sent again by the next start.
  auto send = [api, row, id, path, pool = pool_]() -> bool {
    Result<UploadResponse> sent =
        upload_file(api, path, row.structured_filename, row.description, row.tags);
    if (sent && !sent->success) sent = Err{std::string(kNotAccepted)};
    if (sent) {
      console::outf("✅ UPLOAD: {} → {}", row.structured_filename.value_or(path), sent->data.url);
      // A file that stays on disk keeps its row as 'uploaded', so that the start-up scan does
      // not queue it again.
      bool file_gone = false;
      if (!keep_uploads_local()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        file_gone = !ec;
      }
      (void)(file_gone ? delete_upload_row(*pool, id) : mark_uploaded(*pool, id));
      return true;
    }
    const std::string& error = sent.error();
    console::errf("❌ UPLOAD: {}: {}", path, error);
    const std::string stored = stored_error(error);
    (void)(is_auth_failure(error) ? record_auth_failure(*pool, stored, id)
                                  : record_upload_failure(*pool, stored, id));
    return false;
  };
  if (co_await on_blocking_pool(std::move(send))) {
    ++uploaded_this_cycle_;
    consecutive_failures_ = 0;
  } else {
    ++consecutive_failures_;
  }
  co_return true;
}

}  // namespace vl::upload
