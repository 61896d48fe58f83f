#include "sync/diagnostics.h"

#include <fmt/format.h>

#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "db/sync_queries.h"
#include "platform/local_time.h"
#include "state/current_user.h"
#include "sync/access_token.h"
#include "sync/auto_sync.h"
#include "sync/calendar.h"
#include "sync/config.h"
#include "sync/on_demand.h"
#include "sync/pass.h"
#include "sync/payload.h"
#include "sync/summary.h"

namespace vl::sync {

namespace {

constexpr std::int64_t kReportRowLimit = 500;
constexpr std::size_t kPreviewBytes = 300;
constexpr std::int64_t kLatestShown = 3;

std::optional<state::User> logged_in_user() {
  auto user = state::get_current_user();
  if (!user) return std::nullopt;
  return std::move(user).value();
}

std::string rfc3339_of(std::int64_t unix_seconds) {
  return platform::rfc3339_utc(platform::UnixTime{unix_seconds, 0});
}

// At most `max` bytes of `text`, cut back to the last whole UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  std::size_t start = end;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) {
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (end - (start - 1) < length) end = start - 1;
  }
  return text.substr(0, end);
}

}  // namespace

std::string debug_user_context() {
  std::string report = "👤 USER CONTEXT DEBUG\n";
  report += kReportSeparator;
  std::optional<state::User> user = logged_in_user();
  if (!user) {
    report += "❌ No user logged in!\n";
    report += "This will cause sync failures because org_id is required.\n";
    return report;
  }
  report += "✅ User logged in:\n";
  report += fmt::format("   - ID: {}\n", user->user_id);
  report += fmt::format("   - Email: {}\n", user->email);
  report += fmt::format("   - Org ID: {}\n", user->organisation_id);
  return report;
}

std::string debug_sync_timestamps(db::Pool* pool) {
  std::string report = "🔍 SYNC TIMESTAMP DEBUG\n";
  report += kReportSeparator;
  const std::string user_id = state::get_user_and_org_ids().first;
  report += fmt::format("👤 Current user_id: {}\n\n", user_id);

  if (pool == nullptr) {
    report += fmt::format("❌ Error reading last sync: {}\n", db::NoPool{}.message());
  } else if (auto bound = db::get_last_sync_timestamp(*pool, user_id); !bound) {
    report += fmt::format("❌ Error reading last sync: {}\n", bound.error().display());
  } else if (!*bound) {
    report += "📅 No previous sync found (timestamp = 0)\n";
  } else {
    report += fmt::format("📅 Last sync timestamp: {}\n", **bound);
    if (is_representable_time(**bound))
      report += fmt::format("📅 Last sync date: {}\n", rfc3339_of(**bound));
    else
      report += "❌ Invalid last sync timestamp!\n";
  }

  report += fmt::format("\n⏰ Current timestamp: {}\n", platform::unix_seconds());
  report += fmt::format("⏰ Current date: {}\n", platform::rfc3339_utc(platform::clock().now()));

  auto count = [&](db::UserRowCount what) -> std::int64_t {
    return pool ? db::count_user_rows(*pool, what, user_id).value_or(0) : 0;
  };
  report +=
      fmt::format("\n📊 Unsynced intervals in DB: {}\n", count(db::UserRowCount::UnsyncedIntervals));
  report += fmt::format("📊 Unsynced browser events in DB: {}\n",
                        count(db::UserRowCount::UnsyncedBrowserEvents));

  if (pool) {
    auto latest = db::get_latest_unsynced_intervals(*pool, user_id, kLatestShown);
    if (latest && !latest->empty()) {
      report += "\n📋 Latest 3 unsynced intervals:\n";
      int n = 0;
      for (const db::IntervalStamp& row : *latest) {
        ++n;
        if (!is_representable_time(row.timestamp)) continue;
        report += fmt::format("  {}. {} - {} ({})\n", n, row.timestamp, rfc3339_of(row.timestamp),
                              row.application_name);
      }
    }
  }
  report += "\n📋 In-memory queues: removed (DB is source of truth)\n";
  return report;
}

std::string get_sync_memory_status() {
  const std::uint64_t pending = PENDING_SYNCS.load();
  const bool auto_sync = AUTO_SYNC_ACTIVE.load();
  const std::uint64_t last = LAST_SYNC_TIME.load();
  const std::string dir = get_app_data_dir_string().value_or("unknown");
  const std::string_view mode =
      dir.find("-Dev") != std::string::npos ? "DEVELOPMENT" : "PRODUCTION";
  std::string last_text = "never";
  if (last != 0) {
    const bool fits = last <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    last_text = fits && is_representable_time(static_cast<std::int64_t>(last))
                    ? platform::format_utc(platform::UnixTime{static_cast<std::int64_t>(last), 0},
                                           "%Y-%m-%d %H:%M:%S")
                    : "unknown";
  }
  return fmt::format(
      "🔍 Sync Memory Status ({}):\n- Environment: {}\n- Data directory: {}\n- Pending syncs: "
      "{}\n- Auto-sync active: {}\n- Last sync: {}\n- Storage backend: SQLite",
      mode, mode, dir, pending, auto_sync, last_text);
}

std::string debug_sync_payload(db::Pool* pool) {
  std::string report = "🔍 SYNC PAYLOAD DEBUG\n";
  report += kReportSeparator;
  report += "🔐 Authentication Check:\n";
  auto token = get_access_token();
  if (!token) {
    report += fmt::format("❌ No access token: {}\n", token.error());
    return report;
  }
  report += fmt::format("✅ Access token found (length: {})\n", token->size());

  std::optional<state::User> user = logged_in_user();
  if (!user) {
    report += "\n❌ No user context\n";
    return report;
  }
  report += fmt::format("\n👤 User: {} | Org: {} | Email: {}\n", user->user_id,
                        user->organisation_id, user->email);
  const std::string user_id = fmt::format("{}", user->user_id);
  report += "\n📊 Data from DB:\n";

  std::int64_t bound = 0;
  std::vector<db::ActivityIntervalData> intervals;
  std::vector<db::BrowserEventData> visits;
  if (pool) {
    bound = db::get_last_sync_timestamp(*pool, user_id).value_or(std::nullopt).value_or(0);
    if (auto rows = db::get_unsynced_intervals(*pool, user_id, bound, kReportRowLimit)) {
      for (db::ActivityInterval& row : *rows)
        intervals.push_back(db::interval_to_upload(std::move(row)));
    }
    if (auto rows = db::get_unsynced_browser_events(*pool, user_id, bound, kReportRowLimit))
      visits = std::move(rows).value();
  }
  report += fmt::format("✅ Read {} unsynced intervals, {} unsynced browser events (since ts {})\n",
                        intervals.size(), visits.size(), bound);
  if (intervals.empty() && visits.empty()) {
    report += "⚠️ No unsynced data found\n";
    return report;
  }

  std::map<std::string, std::vector<db::ActivityIntervalData>> sessions;
  for (const auto& i : intervals) sessions[i.session_id].push_back(i);
  report += fmt::format("\n📋 Found {} unique sessions:\n", sessions.size());
  for (const auto& [id, group] : sessions)
    report += fmt::format("  Session {}: {} intervals\n", short_session_id(id), group.size());

  if (!sessions.empty()) {
    const auto& [sample_id, sample] = *sessions.begin();
    SyncPayload payload;
    payload.session_summary = create_session_summary(sample);
    const SessionSummaryData& summary = payload.session_summary;
    report += fmt::format("\n📋 Sample session summary ({}):\n", short_session_id(sample_id));
    report += fmt::format("✅ Session ID: {}\n", summary.session_id);
    report +=
        fmt::format("✅ User ID: {}\n", summary.user_id ? fmt::format("Some({})", *summary.user_id)
                                                       : std::string("None"));
    report += fmt::format("✅ Org ID: {}\n", summary.org_id);
    report += fmt::format("✅ Total Duration: {}s\n", summary.total_duration);
    report += fmt::format("✅ Intervals Count: {}\n", summary.intervals_count);
    payload.intervals = sample;
    for (const auto& v : visits)
      if (v.session_id == sample_id) payload.browser_events.push_back(v);
    const std::string json = serialize_sync_payload(payload);
    report += fmt::format("\n✅ JSON serialization OK ({:.2f}KB)\n",
                          static_cast<double>(json.size()) / 1024.0);
    report += fmt::format("📄 JSON preview:\n{}\n", utf8_prefix(json, kPreviewBytes));
  }
  report += fmt::format("\n🌐 API URL: {}{}\n", sync_api_base_url(), kActivityUploadEndpoint);
  return report;
}

}  // namespace vl::sync
