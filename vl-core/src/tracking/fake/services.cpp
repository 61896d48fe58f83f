#include "tracking/fake/services.h"

#include <algorithm>
#include <utility>

namespace vl::tracking {

// Shared with the installed entries, which may outlive the fake on a detached thread.
struct FakeTrackingServices::Shared {
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  std::vector<Call> calls;
  std::function<void(const std::string&)> hook;
  std::string session_id;
  int sessions_started = 0;
  int intervals = 0;
  std::optional<std::string> start_error;
  std::optional<std::string> log_error;
  bool log_held = false;
  int held_calls = 0;  // log_activity calls waiting for the release
  std::vector<std::string> capture_paths;
  Result<std::string> sync_result{std::string("Sync completed")};
  Result<std::string> archive_result{std::string("archived\n")};

  void record(std::string text) {
    std::function<void(const std::string&)> run;
    {
      std::lock_guard lock(mu);
      calls.push_back({text, Clock::now()});
      run = hook;
    }
    changed.notify_all();
    if (run) run(text);
  }
};

namespace {

std::string flag(bool blur) { return blur ? "blur" : "clear"; }

TrackingServices recording_table(std::shared_ptr<FakeTrackingServices::Shared> s) {
  TrackingServices t;
  t.start_new_session = [s](std::optional<std::string> user) -> Result<std::string> {
    s->record("start_new_session(" + user.value_or("none") + ")");
    std::lock_guard lock(s->mu);
    if (s->start_error) return Err{*s->start_error};
    s->session_id = "logger-" + std::to_string(++s->sessions_started);
    return s->session_id;
  };
  t.end_current_session = [s]() -> Status<> {
    s->record("end_current_session");
    std::lock_guard lock(s->mu);
    s->session_id.clear();
    return ok_unit;
  };
  t.end_session_safely = [s] {
    s->record("end_session_safely");
    std::lock_guard lock(s->mu);
    s->session_id.clear();
  };
  t.force_flush = [s] { s->record("force_flush"); };
  t.get_current_session_id = [s] {
    s->record("get_current_session_id");
    std::lock_guard lock(s->mu);
    return s->session_id;
  };
  t.log_activity =
      [s](activity::window::InputCountersPtr, std::optional<state::Selection> project,
          std::optional<state::Selection> task,
          std::optional<std::vector<std::string>> shots) -> Result<db::ActivityInterval> {
    const std::optional<std::string> first =
        shots && !shots->empty() ? std::optional(shots->front()) : std::nullopt;
    s->record("log_activity(" + first.value_or("none") + ")");
    std::unique_lock lock(s->mu);
    if (s->log_held) {
      ++s->held_calls;
      s->changed.notify_all();
      s->changed.wait(lock, [&] { return !s->log_held; });
      --s->held_calls;
    }
    if (s->log_error) return Err{*s->log_error};
    db::ActivityInterval interval;
    interval.id = "interval-" + std::to_string(++s->intervals);
    interval.session_id = s->session_id;
    interval.screenshot_path = first;
    if (project) {
      interval.project_id = project->id;
      interval.project_name = project->name;
    }
    if (task) {
      interval.task_id = task->id;
      interval.task_name = task->name;
    }
    return interval;
  };
  t.start_screen_recording = [s](bool blur) {
    s->record("start_screen_recording(" + flag(blur) + ")");
  };
  t.stop_screen_recording = [s] { s->record("stop_screen_recording"); };
  t.pause_screen_recording = [s] { s->record("pause_screen_recording"); };
  t.resume_screen_recording = [s] { s->record("resume_screen_recording"); };
  t.stop_current_chunk = [s] { s->record("stop_current_chunk"); };
  t.start_new_chunk = [s] { s->record("start_new_chunk"); };
  t.start_lock_screen_monitor = [s] { s->record("start_lock_screen_monitor"); };
  t.run_browser_url_poller = [s](std::stop_token) { s->record("run_browser_url_poller"); };
  t.capture_and_queue_screenshot = [s](bool blur) {
    s->record("capture_and_queue_screenshot(" + flag(blur) + ")");
    std::lock_guard lock(s->mu);
    return s->capture_paths;
  };
  t.trigger_sync = [s]() -> rt::Task<Result<std::string>> {
    s->record("trigger_sync");
    std::lock_guard lock(s->mu);
    co_return s->sync_result;
  };
  t.archive_synced_sessions = [s](std::string session_id) -> rt::Task<Result<std::string>> {
    s->record("archive_synced_sessions(" + session_id + ")");
    std::lock_guard lock(s->mu);
    co_return s->archive_result;
  };
  return t;
}

}  // namespace

FakeTrackingServices::FakeTrackingServices()
    : shared_(std::make_shared<Shared>()),
      installed_(std::make_unique<ScopedServices>(recording_table(shared_))) {}

FakeTrackingServices::~FakeTrackingServices() { release_log_activity(); }

std::vector<FakeTrackingServices::Call> FakeTrackingServices::calls() const {
  std::lock_guard lock(shared_->mu);
  return shared_->calls;
}

std::vector<std::string> FakeTrackingServices::call_texts() const {
  std::vector<std::string> out;
  for (const Call& c : calls()) out.push_back(c.text);
  return out;
}

std::vector<FakeTrackingServices::Call> FakeTrackingServices::calls_of(
    std::string_view prefix) const {
  std::vector<Call> out;
  for (Call& c : calls())
    if (std::string_view(c.text).starts_with(prefix)) out.push_back(std::move(c));
  return out;
}

std::size_t FakeTrackingServices::count(std::string_view prefix) const {
  return calls_of(prefix).size();
}

bool FakeTrackingServices::wait_for(std::string_view prefix, std::size_t n,
                                    std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mu);
  return shared_->changed.wait_for(lock, limit, [&] {
    return static_cast<std::size_t>(std::count_if(
               shared_->calls.begin(), shared_->calls.end(),
               [&](const Call& c) { return std::string_view(c.text).starts_with(prefix); })) >= n;
  });
}

void FakeTrackingServices::clear() {
  std::lock_guard lock(shared_->mu);
  shared_->calls.clear();
}

void FakeTrackingServices::on_call(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(shared_->mu);
  shared_->hook = std::move(hook);
}

void FakeTrackingServices::set_session_id(std::string id) {
  std::lock_guard lock(shared_->mu);
  shared_->session_id = std::move(id);
}

void FakeTrackingServices::fail_start_session(std::string error) {
  std::lock_guard lock(shared_->mu);
  shared_->start_error = std::move(error);
}

void FakeTrackingServices::fail_log_activity(std::string error) {
  std::lock_guard lock(shared_->mu);
  shared_->log_error = std::move(error);
}

void FakeTrackingServices::hold_log_activity() {
  std::lock_guard lock(shared_->mu);
  shared_->log_held = true;
}

void FakeTrackingServices::release_log_activity() {
  {
    std::lock_guard lock(shared_->mu);
    shared_->log_held = false;
  }
  shared_->changed.notify_all();
}

bool FakeTrackingServices::wait_until_held(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mu);
  return shared_->changed.wait_for(lock, limit, [&] { return shared_->held_calls > 0; });
}

void FakeTrackingServices::set_capture_paths(std::vector<std::string> paths) {
  std::lock_guard lock(shared_->mu);
  shared_->capture_paths = std::move(paths);
}

void FakeTrackingServices::set_sync_result(Result<std::string> result) {
  std::lock_guard lock(shared_->mu);
  shared_->sync_result = std::move(result);
}

void FakeTrackingServices::set_archive_result(Result<std::string> result) {
  std::lock_guard lock(shared_->mu);
  shared_->archive_result = std::move(result);
}

}  // namespace vl::tracking
