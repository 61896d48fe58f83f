#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl::activity::classify {

// The page open in the foreground browser, as an interval records it.
struct BrowserPage {
  std::optional<std::string> url;
  std::optional<std::string> domain;
  std::optional<std::string> page_title;
  std::optional<std::string> url_path;

  friend bool operator==(const BrowserPage&, const BrowserPage&) = default;
};

// The address of the page open in the foreground browser (CURRENT_BROWSER_URL): empty at
// start, written by the browser address poller only, read by the logger.
std::optional<std::string> current_browser_url();
void set_current_browser_url(std::optional<std::string> url);

// Describes the foreground browser's page from the published address and the window
// title; all parts absent when the application is not a browser.
BrowserPage current_browser_page(std::string_view app_name, std::string_view window_title);

}  // namespace vl::activity::classify
