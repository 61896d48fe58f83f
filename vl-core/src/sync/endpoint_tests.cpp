#include "sync/endpoint_tests.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "db/sync_queries.h"
#include "device/identity.h"
#include "json/value.h"
#include "net/http.h"
#include "platform/local_time.h"
#include "rt/timer.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "state/uuid.h"
#include "sync/access_token.h"
#include "sync/blocking.h"
#include "sync/config.h"
#include "sync/on_demand.h"
#include "sync/payload.h"
#include "sync/summary.h"

namespace vl::sync {

namespace {

// Rows read for the test with real data, of each kind.
constexpr std::int64_t kTestRowLimit = 500;

std::string upload_url() { return sync_api_base_url() + std::string(kActivityUploadEndpoint); }

db::ActivityIntervalData sample_interval(std::int64_t user_id, std::string device) {
  db::ActivityIntervalData i;
  i.id = state::new_uuid_v4();
  i.session_id = state::new_uuid_v4();
  i.user_id = user_id;
  i.device_id = std::move(device);
  // Each clock value is read on its own.
  i.timestamp = platform::clock().now().seconds;
  i.local_timestamp = platform::rfc3339_local(platform::clock().now());
  i.utc_timestamp = platform::rfc3339_utc(platform::clock().now());
  i.timezone = platform::format_local(platform::clock().now(), "%z");
  i.application_name = "Test Application";
  i.window_title = "Test Window";
  i.activity_type = "productive";
  i.category = "development";
  i.interval_duration = 60;
  i.active_duration = 50;
  i.idle_duration = 10;
  i.keystrokes = 15;
  i.mouse_clicks = 5;
  i.mouse_moves = 20;
  i.window_switches = 1;
  i.focus_score = 0.8;
  i.productivity_score = 0.9;
  i.distraction_level = 0.1;
  i.recovered = false;
  return i;
}

db::BrowserEventData sample_visit(const db::ActivityIntervalData& interval) {
  db::BrowserEventData v;
  v.id = state::new_uuid_v4();
  v.session_id = interval.session_id;
  v.timestamp = interval.timestamp;
  v.event_type = "page_view";
  v.url = "https://codeberg.org/Codeberg/Documentation";
  v.domain = "codeberg.org";
  v.page_title = "Codeberg/Documentation - Codeberg.org";
  v.duration = 120;
  v.user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
  v.referrer = "https://duckduckgo.com/";
  v.viewport_width = 1920;
  v.viewport_height = 1080;
  v.click_count = 3;
  v.form_interactions = 0;
  v.scroll_depth = 0.75;
  return v;
}

net::Request upload_request(std::string url, std::string authorization, std::string body) {
  net::Request request;
  request.method = net::Method::Post;
  request.url = std::move(url);
  request.headers = {{"Authorization", std::move(authorization)},
                     {"Content-Type", "application/json"}};
  request.body = net::json_body(std::move(body));
  return request;
}

rt::Task<net::HttpResult> send_off_runtime(net::Client client, net::Request request) {
  auto send = [client = std::move(client), request = std::move(request)] {
    return client.send(request);
  };
  co_return co_await run_blocking(std::move(send));
}

struct UnsyncedRows {
  std::vector<db::ActivityIntervalData> intervals;
  std::vector<db::BrowserEventData> browser_events;
};

UnsyncedRows read_unsynced(db::Pool* pool, const std::string& user_id) {
  UnsyncedRows rows;
  if (pool == nullptr) return rows;
  if (auto intervals = db::get_unsynced_intervals(*pool, user_id, 0, kTestRowLimit)) {
    for (db::ActivityInterval& i : *intervals)
      rows.intervals.push_back(db::interval_to_upload(std::move(i)));
  }
  if (auto visits = db::get_unsynced_browser_events(*pool, user_id, 0, kTestRowLimit))
    rows.browser_events = std::move(visits).value();
  return rows;
}

}  // namespace

Result<std::string> probe_sync_endpoint() {
  auto token = get_access_token();
  if (!token) return Err{fmt::format("Failed to get token: {}", token.error())};
  std::string report = fmt::format("✅ Got token (length: {})\n", token->size());
  report += "\n🔍 Testing sync endpoint with real data\n";
  const std::string url = upload_url();
  report += fmt::format("URL: {}\n", url);

  std::int64_t user_id = 1;
  if (auto user = state::get_current_user(); user && *user)
    user_id = static_cast<std::int64_t>((*user)->user_id);
  const std::string device = device::get_host_name().value_or("unknown");
  report += fmt::format("User ID: {}\n", user_id);
  report += fmt::format("Device: {}\n", device);

  SyncPayload payload;
  payload.intervals.push_back(sample_interval(user_id, device));
  payload.browser_events.push_back(sample_visit(payload.intervals.front()));
  payload.session_summary = create_session_summary(payload.intervals);
  payload.time_tracking = json::Value(json::Value::Object{
      {"daily_project_task_times", json::Value(json::Value::Object{})},
      {"total_project_times", json::Value(json::Value::Object{})},
      {"total_task_times", json::Value(json::Value::Object{})},
  });
  report += fmt::format("\n📦 Test payload includes {} intervals and {} browser events\n",
                        payload.intervals.size(), payload.browser_events.size());

  net::ClientOptions options;
  options.timeout = state::periods().sync_probe_timeout;
  auto client = net::Client::create(options);
  if (!client) return Err{client.error()};
  std::string authorization = fmt::format("Bearer {}", *token);
  if (auto valid = net::check_header_value(authorization); !valid) return Err{valid.error()};

  auto response =
      client->send(upload_request(url, std::move(authorization), serialize_sync_payload(payload)));
  if (!response) {
    report += fmt::format("\nRequest failed: {}\n", response.error().message);
  } else {
    report += fmt::format("\nResponse status: {}\n", net::status_text(response->status));
    report += fmt::format("Response body: {}\n", net::body_text(*response));
  }
  return report;
}

rt::Task<std::string> test_actual_api_call(db::Pool* pool) {
  std::string report = "🌐 ACTUAL API CALL TEST (SESSION-GROUPED)\n";
  report += kReportSeparator;

  auto lookup = [] { return get_access_token(); };
  Result<std::string> token = co_await run_blocking(std::move(lookup));
  if (!token) {
    report += fmt::format("❌ No access token: {}\n", token.error());
    co_return report;
  }
  report += fmt::format("✅ Got access token ({})\n", token->size());

  const std::string user_id = state::get_user_and_org_ids().first;
  if (user_id.empty()) {
    report += "❌ No user logged in — cannot test sync\n";
    co_return report;
  }
  report += fmt::format("👤 User ID: {}\n", user_id);

  auto read = [pool, user_id] { return read_unsynced(pool, user_id); };
  UnsyncedRows rows = co_await run_blocking(std::move(read));
  report += fmt::format("📊 Read {} intervals, {} events from DB\n", rows.intervals.size(),
                        rows.browser_events.size());
  if (rows.intervals.empty() && rows.browser_events.empty()) {
    report += "⚠️ No data found to sync\n";
    co_return report;
  }

  report += "\n🔍 SESSION GROUPING ANALYSIS:\n";
  std::map<std::string, std::vector<db::ActivityIntervalData>> intervals_by_session;
  std::map<std::string, std::vector<db::BrowserEventData>> visits_by_session;
  std::set<std::string> sessions;
  for (auto& i : rows.intervals) {
    sessions.insert(i.session_id);
    intervals_by_session[i.session_id].push_back(std::move(i));
  }
  for (auto& v : rows.browser_events) {
    sessions.insert(v.session_id);
    visits_by_session[v.session_id].push_back(std::move(v));
  }
  auto group = [](auto& groups, const std::string& id) {
    auto it = groups.find(id);
    return it == groups.end() ? std::decay_t<decltype(it->second)>{} : it->second;
  };
  report += fmt::format("📋 Found {} unique sessions to test:\n", sessions.size());
  {
    std::size_t n = 0;
    for (const std::string& id : sessions)
      report +=
          fmt::format("  {}. Session {}: {} intervals, {} events\n", ++n, short_session_id(id),
                      group(intervals_by_session, id).size(), group(visits_by_session, id).size());
  }

  const std::string url = upload_url();
  auto client = net::Client::create();
  if (!client) {
    report += fmt::format("\nRequest failed: {}\n", client.error());
    co_return report;
  }
  report += fmt::format("\n🚀 TESTING SESSIONS (URL: {})\n", url);

  const auto limit = state::periods().sync_test_call_limit;
  std::int32_t succeeded = 0;
  std::int32_t failed = 0;
  std::size_t intervals_processed = 0;
  std::size_t events_processed = 0;
  std::size_t n = 0;
  for (const std::string& id : sessions) {
    SyncPayload payload;
    payload.intervals = group(intervals_by_session, id);
    payload.browser_events = group(visits_by_session, id);
    report +=
        fmt::format("\n📤 Session {} ({}) - Testing {} intervals, {} events:\n", n + 1,
                    short_session_id(id), payload.intervals.size(), payload.browser_events.size());
    payload.session_summary = create_session_summary(payload.intervals);
    std::string body = serialize_sync_payload(payload);
    report +=
        fmt::format("  📄 Payload size: {:.2f}KB\n", static_cast<double>(body.size()) / 1024.0);

    net::Request request = upload_request(url, fmt::format("Bearer {}", *token), std::move(body));
    // The request stops by itself at the limit too, so no blocking thread stays behind.
    request.timeout = limit;
    auto answer = co_await rt::timeout(limit, send_off_runtime(*client, std::move(request)));
    if (!answer) {
      ++failed;
      report += fmt::format("  ❌ API call failed: {}\n", answer.error().text());
    } else if (!*answer) {
      ++failed;
      report += fmt::format("  ❌ API call failed: {}\n", answer->error().message);
    } else {
      const net::Response& response = **answer;
      report += fmt::format("  📡 Response Status: {}\n", net::status_text(response.status));
      report += fmt::format("  📄 Response: {}\n", net::body_text(response));
      if (response.status >= 200 && response.status <= 299) {
        ++succeeded;
        intervals_processed += payload.intervals.size();
        events_processed += payload.browser_events.size();
        report += "  ✅ Session uploaded successfully\n";
      } else {
        ++failed;
        report += "  ❌ Session upload failed\n";
      }
    }
    if (++n < sessions.size()) co_await rt::sleep(state::periods().sync_test_session_pause);
  }

  report += "\n📊 FINAL RESULTS:\n";
  report += fmt::format("  ✅ Successful sessions: {}\n", succeeded);
  report += fmt::format("  ❌ Failed sessions: {}\n", failed);
  report += fmt::format("  📈 Total intervals processed: {}\n", intervals_processed);
  report += fmt::format("  🌐 Total events processed: {}\n", events_processed);
  if (succeeded == 0)
    report += "\n💥 ALL SESSIONS FAILED!\nCheck authentication and session ID consistency.\n";
  else if (failed == 0)
    report += "\n🎉 ALL SESSIONS UPLOADED SUCCESSFULLY!\n";
  else
    report += "\n⚠️ PARTIAL SUCCESS - Some sessions failed.\n";
  co_return report;
}

}  // namespace vl::sync
