#include "activity/classify/browser_page.h"

#include <mutex>

#include "activity/classify/classify.h"
#include "activity/url/url.h"

namespace vl::activity::classify {
namespace {

struct BrowserUrlCell {
  std::mutex mu;
  std::optional<std::string> url;
};

BrowserUrlCell CURRENT_BROWSER_URL;

}  // namespace

std::optional<std::string> current_browser_url() {
  std::lock_guard lock(CURRENT_BROWSER_URL.mu);
  return CURRENT_BROWSER_URL.url;
}

void set_current_browser_url(std::optional<std::string> url) {
  std::lock_guard lock(CURRENT_BROWSER_URL.mu);
  CURRENT_BROWSER_URL.url = std::move(url);
}

BrowserPage current_browser_page(std::string_view app_name, std::string_view window_title) {
  BrowserPage page;
  if (!is_browser_name(app_name)) return page;

  std::optional<std::string> url = current_browser_url();
  if (!url) {
    // Without an address the title says more than the application name would.
    if (!window_title.empty() && window_title != app_name) page.page_title = window_title;
    return page;
  }
  page.domain = extract_domain(*url);
  if (auto parsed = url::parse(*url); parsed.ok() && parsed->path != "/") {
    page.url_path = parsed->path;
  }
  page.url = std::move(url);
  page.page_title = window_title;
  return page;
}

}  // namespace vl::activity::classify
