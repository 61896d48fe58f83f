#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracking/services.h"

namespace vl::tracking {

// Neighbours that record every call, in order, for tests. While it lives it is the table in
// force; the one before comes back when it goes.
//
// Calls are recorded as texts: the entry's name, followed by its argument in parentheses
// where it has one ("start_new_session(42)", "start_new_session(none)",
// "log_activity(shot.webp)", "log_activity(none)", "start_screen_recording(blur)",
// "capture_and_queue_screenshot(clear)", "archive_synced_sessions(logger-1)").
//
// Its logger keeps a session id: start_new_session answers "logger-<n>" (n counting from 1)
// and makes it current, the two session ends empty it.
class FakeTrackingServices {
 public:
  using Clock = std::chrono::steady_clock;
  struct Call {
    std::string text;
    Clock::time_point at;
  };

  FakeTrackingServices();
  ~FakeTrackingServices();
  FakeTrackingServices(const FakeTrackingServices&) = delete;
  FakeTrackingServices& operator=(const FakeTrackingServices&) = delete;

  std::vector<Call> calls() const;
  std::vector<std::string> call_texts() const;
  // The calls whose text starts with `prefix`.
  std::vector<Call> calls_of(std::string_view prefix) const;
  std::size_t count(std::string_view prefix) const;
  // Waits until at least `n` calls start with `prefix`; false after `limit`.
  bool wait_for(std::string_view prefix, std::size_t n,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void clear();

  // Runs after each call is recorded, on the caller's thread, with the call's text.
  void on_call(std::function<void(const std::string&)> hook);

  void set_session_id(std::string id);
  void fail_start_session(std::string error);
  void fail_log_activity(std::string error);
  // While held, log_activity waits (after recording its call) until released.
  void hold_log_activity();
  void release_log_activity();
  // Waits until a log_activity call is held; false after `limit`.
  bool wait_until_held(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void set_capture_paths(std::vector<std::string> paths);
  void set_sync_result(Result<std::string> result);
  void set_archive_result(Result<std::string> result);

  // What the installed entries share with the fake; they may outlive it on a detached thread.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<ScopedServices> installed_;
};

}  // namespace vl::tracking
