#pragma once

// The browser address poller: twice a second it reads the foreground browser's address,
// turns the sequence of addresses into page visits (a visit-started and a visit-ended event
// each) and publishes the address of the page being visited for the logger.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "json/value.h"

namespace vl::activity::browser_url {

// A visit whose visit-started event has been recorded.
struct OpenVisit {
  std::string url;
  std::string title;
  std::uint64_t started_at = 0;
};

// A confirmed page whose visit-started event is recorded on the next turn.
struct PendingVisit {
  std::string url;
  std::string app_name;
  std::uint64_t started_at = 0;
};

// A new address read once, waiting for a second read.
struct UrlCandidate {
  std::string url;
  std::string app_name;
  std::uint64_t first_seen = 0;
  std::uint32_t sightings = 0;
};

// Consecutive turns without an address while a visit is open that end it as a crashed or
// closed browser.
inline constexpr std::uint32_t kCrashThreshold = 6;

// One run of the poller: its visits between turns. The turns read the clock seam and the
// desktop sources; the pauses between them are the caller's.
class BrowserUrlPoller {
 public:
  // Events go to `pool`, or to the process's database when it is null.
  explicit BrowserUrlPoller(db::Pool* pool = nullptr) : pool_(pool) {}

  // Whether the run goes on: tracking is on and the program is not exiting.
  static bool should_run();

  // One turn, after the pause: nothing while tracking is paused; otherwise the foreground
  // window and, for a browser, its address move the visits on.
  void turn();

  // The end of the run: what is pending or open ends with "tracking_stopped" and the
  // published address is emptied.
  void stop();

  const std::optional<OpenVisit>& open_visit() const { return open_; }
  const std::optional<PendingVisit>& pending_visit() const { return pending_; }
  const std::optional<UrlCandidate>& candidate() const { return candidate_; }
  std::uint32_t failed_reads() const { return failed_reads_; }

 private:
  // Hands an event to the store; a failure is printed and changes nothing here.
  void record(const json::Value& event, std::string_view what);
  void visit_started(std::string_view url, std::string_view app_name, std::string_view title,
                     std::uint64_t at);
  void visit_ended(std::string_view url, std::string_view title, std::uint64_t at,
                   std::uint64_t started_at, std::string_view reason);
  // Records a visit-started and a visit-ended event for the pending visit at once, titled
  // with the host of its address, and forgets it.
  void settle_pending(std::uint64_t end, std::string_view reason);
  void end_open(std::uint64_t end, std::string_view reason);

  db::Pool* pool_;
  std::optional<OpenVisit> open_;
  std::optional<PendingVisit> pending_;
  std::optional<UrlCandidate> candidate_;
  std::uint32_t failed_reads_ = 0;
};

// The page title shown in a browser window's title: the title cut at its browser suffix
// (" - Google Chrome" and the like) and trimmed; the application name when nothing is left.
std::string page_title_of(std::string_view window_title, std::string_view app_name);

// The thread body: a turn every browser-poll period until tracking stops, the program exits
// or a stop is requested, then the end of the run.
void run_browser_url_poller(std::stop_token stop);

}  // namespace vl::activity::browser_url
