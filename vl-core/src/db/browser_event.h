#pragma once

// A browser visit: the row read back from browser_events and its upload form.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"

namespace vl::db {

// One row of browser_events, every column taken as stored (read with json::read_row).
struct BrowserEvent {
  std::string id;
  std::string session_id;
  std::string user_id;
  std::string org_id;
  std::int64_t timestamp = 0;
  std::string event_type;
  std::string url;
  std::string domain;
  std::string page_title;
  std::int64_t duration = 0;
  std::optional<std::string> user_agent;
  std::optional<std::string> referrer;
  std::optional<std::int64_t> viewport_width;
  std::optional<std::int64_t> viewport_height;
  std::optional<double> scroll_depth;
  std::optional<std::int64_t> click_count;
  std::optional<std::int64_t> form_interactions;
  std::int64_t synced_to_server = 0;
  std::int64_t created_at = 0;

  friend bool operator==(const BrowserEvent&, const BrowserEvent&) = default;
};

constexpr auto json_fields(json::Tag<BrowserEvent>) {
  using R = BrowserEvent;
  using json::field;
  return json::record(
      "BrowserEvent", field("id", &R::id), field("session_id", &R::session_id),
      field("user_id", &R::user_id), field("org_id", &R::org_id), field("timestamp", &R::timestamp),
      field("event_type", &R::event_type), field("url", &R::url), field("domain", &R::domain),
      field("page_title", &R::page_title), field("duration", &R::duration),
      field("user_agent", &R::user_agent), field("referrer", &R::referrer),
      field("viewport_width", &R::viewport_width), field("viewport_height", &R::viewport_height),
      field("scroll_depth", &R::scroll_depth), field("click_count", &R::click_count),
      field("form_interactions", &R::form_interactions),
      field("synced_to_server", &R::synced_to_server), field("created_at", &R::created_at));
}

// A browser visit without its owner. The JSON form (one element of an upload body's
// browser_events) has the first 15 members; the last two are kept for storing a visit and
// never written. It declares its constructor so that it is no aggregate, which tells the
// record machinery that leaving those two members out of the declaration is deliberate.
struct BrowserEventData {
  BrowserEventData() = default;

  std::string id;
  std::string session_id;
  std::int64_t timestamp = 0;
  std::string event_type;
  std::string url;
  std::string domain;
  std::string page_title;
  std::int64_t duration = 0;
  std::optional<std::string> user_agent;
  std::optional<std::string> referrer;
  std::optional<std::int32_t> viewport_width;
  std::optional<std::int32_t> viewport_height;
  std::optional<double> scroll_depth;
  std::optional<std::int32_t> click_count;
  std::optional<std::int32_t> form_interactions;
  bool synced_to_server = false;
  std::int64_t created_at = 0;

  friend bool operator==(const BrowserEventData&, const BrowserEventData&) = default;
};

constexpr auto json_fields(json::Tag<BrowserEventData>) {
  using R = BrowserEventData;
  using json::field;
  return json::record(
      "BrowserEventData", field("id", &R::id), field("session_id", &R::session_id),
      field("timestamp", &R::timestamp), field("event_type", &R::event_type), field("url", &R::url),
      field("domain", &R::domain), field("page_title", &R::page_title),
      field("duration", &R::duration), field("user_agent", &R::user_agent),
      field("referrer", &R::referrer), field("viewport_width", &R::viewport_width),
      field("viewport_height", &R::viewport_height), field("scroll_depth", &R::scroll_depth),
      field("click_count", &R::click_count), field("form_interactions", &R::form_interactions));
}

// The upload form of a stored visit: owner dropped, the four counts cut to their low 32 bits,
// the scroll depth (a fraction of the page) given as a percentage, the synced flag from any
// non-zero value.
BrowserEventData browser_event_to_upload(BrowserEvent event);

}  // namespace vl::db
