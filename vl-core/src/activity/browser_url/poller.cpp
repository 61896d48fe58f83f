#include "activity/browser_url/poller.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <condition_variable>
#include <mutex>

#include "activity/browser_url/address_bar.h"
#include "activity/classify/browser_page.h"
#include "activity/classify/classify.h"
#include "activity/classify/lower.h"
#include "activity/logger/browser.h"
#include "activity/url/url.h"
#include "activity/window/active_window.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "state/cells.h"
#include "state/periods.h"

namespace vl::activity::browser_url {

namespace {

// Browser names at the end of window titles, tried in this order.
constexpr std::string_view kTitleSuffixes[] = {
    " - Google Chrome", " - Chromium",        " - Microsoft Edge",  " - Brave",  " - Opera",
    " - Vivaldi",       " — Mozilla Firefox", " - Mozilla Firefox", " - Safari",
};

// Text without the Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<std::string> host_of(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  return parsed->host;
}

std::uint64_t elapsed(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

}  // namespace

std::string page_title_of(std::string_view window_title, std::string_view app_name) {
  std::string_view title = window_title;
  for (std::string_view suffix : kTitleSuffixes) {
    if (auto at = title.find(suffix); at != std::string_view::npos) {
      title = title.substr(0, at);
      break;
    }
  }
  title = trim_white_space(title);
  return std::string(title.empty() ? app_name : title);
}

bool BrowserUrlPoller::should_run() {
  return state::TRACKING_ACTIVE.load() && !state::APP_EXITING.load();
}

void BrowserUrlPoller::record(const json::Value& event, std::string_view what) {
  auto recorded =
      pool_ ? logger::record_browser_event(pool_, event) : logger::record_browser_event(event);
  if (!recorded)
    console::errf("⚠️ Browser URL poller — {} failed: {}", what, recorded.error());
}

void BrowserUrlPoller::visit_started(std::string_view url, std::string_view app_name,
                                     std::string_view title, std::uint64_t at) {
  const json::Value event(json::Value::Object{
      {"event_type", "visit_started"},
      {"url", url},
      {"application_name", app_name},
      {"window_title", title},
      {"page_title", title},
      {"timestamp", at},
      {"duration", 0},
  });
  record(event, "visit_started");
}

void BrowserUrlPoller::visit_ended(std::string_view url, std::string_view title, std::uint64_t at,
                                   std::uint64_t started_at, std::string_view reason) {
  const json::Value event(json::Value::Object{
      {"event_type", "visit_ended"},
      {"url", url},
      {"page_title", title},
      {"timestamp", at},
      {"duration", elapsed(started_at, at)},
      {"reason", reason},
  });
  record(event, "visit_ended");
}

void BrowserUrlPoller::settle_pending(std::uint64_t end, std::string_view reason) {
  PendingVisit p = std::move(*pending_);
  pending_.reset();
  const std::string title = host_of(p.url).value_or(p.app_name);
  visit_started(p.url, p.app_name, title, p.started_at);
  visit_ended(p.url, title, end, p.started_at, reason);
}

void BrowserUrlPoller::end_open(std::uint64_t end, std::string_view reason) {
  OpenVisit o = std::move(*open_);
  open_.reset();
  visit_ended(o.url, o.title, end, o.started_at, reason);
}

void BrowserUrlPoller::turn() {
  if (state::TRACKING_PAUSED.load()) return;
  const window::ActiveWindow w = window::get_active_window();
  const std::uint64_t now = platform::unix_seconds();

  if (!classify::is_browser_process(w.app_name)) {
    candidate_.reset();
    if (pending_) {
      settle_pending(now, "app_switch");
      classify::set_current_browser_url(std::nullopt);
    }
    failed_reads_ = 0;
    if (open_) {
      end_open(now, "app_switch");
      classify::set_current_browser_url(std::nullopt);
    }
    return;
  }

  const std::optional<std::string> address = get_browser_url();

  if (!address && open_) {
    if (++failed_reads_ < kCrashThreshold) return;
    console::errf("⚠️ Browser URL extraction failed {} times — assuming browser closed",
                  failed_reads_);
    end_open(now, "browser_crash");
    classify::set_current_browser_url(std::nullopt);
    failed_reads_ = 0;
    return;
  }
  if (address) failed_reads_ = 0;

  if (pending_) {
    if (address && *address == pending_->url) {
      std::string page_title = page_title_of(w.title, w.app_name);
      std::string title = classify::to_lower(page_title) == classify::to_lower(w.app_name)
                              ? host_of(*address).value_or(w.app_name)
                              : std::move(page_title);
      PendingVisit p = std::move(*pending_);
      pending_.reset();
      visit_started(p.url, p.app_name, title, p.started_at);
      open_ = OpenVisit{std::move(p.url), std::move(title), p.started_at};
    } else {
      settle_pending(now, "navigation");
    }
  }

  if (!address || (open_ && *address == open_->url) || is_address_bar_focused()) {
    candidate_.reset();
    return;
  }

  if (candidate_ && candidate_->url == *address) {
    if (++candidate_->sightings >= 2) {
      UrlCandidate c = std::move(*candidate_);
      candidate_.reset();
      if (open_) end_open(c.first_seen, "navigation");
      classify::set_current_browser_url(c.url);
      pending_ = PendingVisit{std::move(c.url), std::move(c.app_name), c.first_seen};
    }
    return;
  }
  candidate_ = UrlCandidate{*address, w.app_name, now, 1};
}

void BrowserUrlPoller::stop() {
  const std::uint64_t now = platform::unix_seconds();
  if (pending_) settle_pending(now, "tracking_stopped");
  if (open_) end_open(now, "tracking_stopped");
  classify::set_current_browser_url(std::nullopt);
}

void run_browser_url_poller(std::stop_token stop) {
  console::out("🌐 Browser URL poller starting...");
  BrowserUrlPoller poller;
  std::mutex mu;
  std::condition_variable_any wake;
  while (BrowserUrlPoller::should_run()) {
    std::unique_lock lock(mu);
    if (wake.wait_for(lock, stop, state::periods().browser_poll,
                      [&] { return stop.stop_requested(); }))
      break;
    lock.unlock();
    poller.turn();
  }
  poller.stop();
  console::out("🏁 Browser URL poller stopped");
}

}  // namespace vl::activity::browser_url
