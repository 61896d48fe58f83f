#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl::activity::classify {

// What kind of work an interval shows: class ("productive", "distracting", "neutral")
// and category ("development", "communication", "browsing", ...).
struct Classification {
  std::string activity_type;
  std::string category;

  friend bool operator==(const Classification&, const Classification&) = default;
};

// Classifies by the application's name and window title with built-in word lists; every
// test is a substring search in the lower-cased text and the first matching rule wins.
// For a browser with a page address the site rules (classify_site) decide instead.
Classification classify_activity(std::string_view app_name, std::string_view window_title,
                                 std::optional<std::string_view> page_url = std::nullopt);

// The site rules for a browser page: social media, work tools, learning, news, shopping.
Classification classify_site(std::string_view page_url, std::string_view window_title);

// Whether the application name names a browser, for the classification.
bool is_browser_name(std::string_view app_name);

// Whether a process image name belongs to a known browser, for the address poller. This
// list is not the classification's: it has "msedge" and "microsoft edge", not "edge".
bool is_browser_process(std::string_view image_name);

// The host of an address as a browser shows it, the page name of a "chrome://" or
// "about:" address ("browser-internal" when it has none), or "unknown".
std::string extract_domain(std::string_view url);

}  // namespace vl::activity::classify
