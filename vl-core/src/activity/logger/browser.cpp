#include "activity/logger/browser.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "activity/classify/classify.h"
#include "activity/logger/file_storage.h"
#include "activity/logger/mod.h"
#include "db/activity_queries.h"
#include "db/browser_event.h"
#include "db/database.h"
#include "platform/console.h"
#include "state/uuid.h"

namespace vl::activity::logger {

namespace {

const std::string* text_member(const json::Value& event, std::string_view key) {
  const json::Value* v = event.find(key);
  return v && v->type() == json::Value::Type::String ? &v->as_string() : nullptr;
}

// A non-negative JSON integer.
std::optional<std::uint64_t> count_member(const json::Value& event, std::string_view key) {
  const json::Value* v = event.find(key);
  if (!v || v->type() != json::Value::Type::Unsigned) return std::nullopt;
  return v->as_unsigned();
}

// The low 32 bits of a non-negative integer, kept as their bit pattern.
std::optional<std::int32_t> low_bits_member(const json::Value& event, std::string_view key) {
  auto n = count_member(event, key);
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*n));
}

std::optional<double> number_member(const json::Value& event, std::string_view key) {
  const json::Value* v = event.find(key);
  if (!v) return std::nullopt;
  switch (v->type()) {
    case json::Value::Type::Unsigned:
      return static_cast<double>(v->as_unsigned());
    case json::Value::Type::Signed:
      return static_cast<double>(v->as_signed());
    case json::Value::Type::Real:
      return v->as_real();
    default:
      return std::nullopt;
  }
}

std::optional<std::string> optional_text(const json::Value& event, std::string_view key) {
  const std::string* t = text_member(event, key);
  return t ? std::optional<std::string>(*t) : std::nullopt;
}

}  // namespace

Status<> record_browser_event(db::Pool* pool, const json::Value& event) {
  const std::string session_id = get_current_session_id();
  if (session_id.empty()) {
    console::out("⚠️ No active session - browser activity ignored");
    return ok_unit;
  }

  const std::string* url_member = text_member(event, "url");
  const std::string url = url_member ? *url_member : std::string();
  const std::string* type_member = text_member(event, "event_type");
  if (url.empty() || url.starts_with("chrome://") || url.starts_with("about:")) {
    console::outf("⚠️ Skipped browser activity: {} with URL: '{}'",
                  type_member ? *type_member : std::string("unknown"), url);
    return ok_unit;
  }

  db::BrowserEventData e;
  e.id = state::new_uuid_v4();
  e.session_id = session_id;
  if (auto at = count_member(event, "timestamp")) {
    e.timestamp = static_cast<std::int64_t>(*at);
  } else {
    e.timestamp = static_cast<std::int64_t>(unix_now().value_or(0));
  }
  e.event_type = type_member ? *type_member : std::string("page_view");
  e.url = url;
  e.domain = classify::extract_domain(url);
  for (std::string_view key : {"page_title", "title", "window_title", "application_name"}) {
    if (const std::string* title = text_member(event, key)) {
      e.page_title = *title;
      break;
    }
  }
  e.duration = static_cast<std::int64_t>(count_member(event, "duration").value_or(0));
  e.user_agent = optional_text(event, "user_agent");
  e.referrer = optional_text(event, "referrer");
  e.viewport_width = low_bits_member(event, "viewport_width");
  e.viewport_height = low_bits_member(event, "viewport_height");
  e.scroll_depth = number_member(event, "scroll_depth");
  e.click_count = low_bits_member(event, "click_count");
  e.form_interactions = low_bits_member(event, "form_interactions");
  auto created = unix_now();
  if (!created) return Err{created.error()};
  e.created_at = static_cast<std::int64_t>(*created);

  if (auto stored = store_browser_event(pool, e); !stored) return stored;
  console::outf("🌐 Browser activity recorded: {} - {}", e.event_type, e.domain);
  return ok_unit;
}

Status<> record_browser_event(const json::Value& event) {
  return record_browser_event(db::try_db_pool(), event);
}

Status<> reconcile_visit_durations(db::Pool* pool, std::uint64_t window_start,
                                   std::uint64_t window_end, std::uint64_t active_seconds,
                                   std::string_view session_id) {
  if (active_seconds == 0 || session_id.empty()) return ok_unit;
  auto visits = fetch_visit_durations(pool, session_id, window_end);
  if (!visits) return Err{visits.error()};
  if (visits->empty()) return ok_unit;

  // The seconds of each visit inside its interval: it ran from its end minus its duration up
  // to its end. A visit that ends in the window is counted from the window's start. One that
  // ended before the window but was stored after its start missed the tick of its own
  // interval (the poller writes an end a turn after it): it is counted here, once, within the
  // interval of the same length before the window. The other earlier ones were there for a
  // tick that did not reconcile (no browser in front); they count nothing and are marked.
  const auto start = static_cast<std::int64_t>(window_start);
  const auto length = static_cast<std::int64_t>(window_end) - start;
  std::vector<std::int64_t> inside;
  std::uint64_t raw = 0;
  for (const EndedVisit& v : *visits) {
    const bool in_window = v.timestamp > start;
    const bool late = !in_window && v.created_at >= start;
    const std::int64_t from = in_window ? start : start - length;
    const std::int64_t part = v.duration > 0 && (in_window || late)
                                  ? std::clamp<std::int64_t>(v.timestamp - from, 0, v.duration)
                                  : 0;
    inside.push_back(part);
    raw += static_cast<std::uint64_t>(part);
  }
  const bool scale_down = raw > 0 && active_seconds < raw;
  const double scale =
      scale_down ? static_cast<double>(active_seconds) / static_cast<double>(raw) : 1.0;
  // New durations are worked out here, so the update writes them unchanged (factor 1); every
  // selected visit is marked, so none is counted again by a later tick.
  std::vector<db::VisitDuration> done;
  for (std::size_t i = 0; i < visits->size(); ++i) {
    const EndedVisit& v = (*visits)[i];
    done.push_back({v.id, scale_down
                              ? v.duration - inside[i] + db::scaled_duration(inside[i], scale)
                              : v.duration});
  }
  if (auto stored = store_visit_rescale(pool, done, 1.0); !stored) return stored;
  if (scale_down)
    console::outf("🌐 Browser reconciled: raw={}s → adjusted={}s (scale={:.3f})", raw,
                  active_seconds, scale);
  return ok_unit;
}

}  // namespace vl::activity::logger
