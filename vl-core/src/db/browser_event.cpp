#include "db/browser_event.h"

#include <utility>

#include "db/whole_number.h"

namespace vl::db {

BrowserEventData browser_event_to_upload(BrowserEvent event) {
  BrowserEventData out;
  out.id = std::move(event.id);
  out.session_id = std::move(event.session_id);
  out.timestamp = event.timestamp;
  out.event_type = std::move(event.event_type);
  out.url = std::move(event.url);
  out.domain = std::move(event.domain);
  out.page_title = std::move(event.page_title);
  out.duration = event.duration;
  out.user_agent = std::move(event.user_agent);
  out.referrer = std::move(event.referrer);
  out.viewport_width = low_32_bits<std::int32_t>(event.viewport_width);
  out.viewport_height = low_32_bits<std::int32_t>(event.viewport_height);
  if (event.scroll_depth) out.scroll_depth = *event.scroll_depth * 100.0;
  out.click_count = low_32_bits<std::int32_t>(event.click_count);
  out.form_interactions = low_32_bits<std::int32_t>(event.form_interactions);
  out.synced_to_server = event.synced_to_server != 0;
  out.created_at = event.created_at;
  return out;
}

}  // namespace vl::db
