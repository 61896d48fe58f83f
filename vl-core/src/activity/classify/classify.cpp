#include "activity/classify/classify.h"

#include <array>
#include <span>

#include "activity/classify/lower.h"
#include "activity/url/url.h"

namespace vl::activity::classify {
namespace {

using Words = std::span<const std::string_view>;

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

bool contains_any(std::string_view text, Words words) {
  for (std::string_view word : words) {
    if (contains(text, word)) return true;
  }
  return false;
}

constexpr auto kDevelopmentApps = std::to_array<std::string_view>(
    {"code", "studio", "intellij", "idea", "devenv", "rider", "goland", "clion", "phpstorm",
     "rubymine", "eclipse", "vim", "sublime", "atom", "webstorm", "pycharm"});
constexpr auto kCommunicationApps = std::to_array<std::string_view>(
    {"slack", "teams", "discord", "telegram", "whatsapp", "zoom", "skype", "meet"});
constexpr auto kProductivityApps =
    std::to_array<std::string_view>({"office", "word", "excel", "powerpoint", "powerpnt", "notion",
                                     "obsidian", "evernote", "onenote"});
constexpr auto kEntertainmentApps =
    std::to_array<std::string_view>({"spotify", "netflix", "steam", "game"});
constexpr auto kEntertainmentTitles = std::to_array<std::string_view>({"youtube", "twitch"});
constexpr auto kSystemApps =
    std::to_array<std::string_view>({"explorer", "finder", "terminal", "cmd", "powershell"});
constexpr auto kBrowserNames = std::to_array<std::string_view>(
    {"chrome", "firefox", "safari", "edge", "opera", "brave", "vivaldi", "chromium"});
constexpr auto kBrowserProcesses =
    std::to_array<std::string_view>({"chrome", "chromium", "msedge", "microsoft edge", "brave",
                                     "opera", "vivaldi", "safari", "firefox"});

constexpr auto kSocialSites =
    std::to_array<std::string_view>({"facebook", "twitter", "instagram", "tiktok", "reddit",
                                     "youtube", "netflix", "twitch", "linkedin"});
constexpr auto kWorkSites = std::to_array<std::string_view>(
    {"github", "stackoverflow", "confluence", "jira", "notion", "slack", "figma", "miro"});
constexpr auto kGoogleWorkSites = std::to_array<std::string_view>({"docs", "sheets", "slides"});
constexpr auto kLearningSites =
    std::to_array<std::string_view>({"learn", "coursera", "udemy", "khan"});
constexpr auto kNewsSites = std::to_array<std::string_view>({"news", "cnn", "bbc", "reuters"});
constexpr auto kShoppingSites =
    std::to_array<std::string_view>({"amazon", "ebay", "shop", "store", "cart"});

bool is_browser_internal(std::string_view url) {
  return url.starts_with("chrome://") || url.starts_with("about:");
}

}  // namespace

bool is_browser_name(std::string_view app_name) {
  return contains_any(to_lower(app_name), kBrowserNames);
}

bool is_browser_process(std::string_view image_name) {
  return contains_any(to_lower(image_name), kBrowserProcesses);
}

Classification classify_activity(std::string_view app_name, std::string_view window_title,
                                 std::optional<std::string_view> page_url) {
  const std::string app = to_lower(app_name);
  const std::string title = to_lower(window_title);

  if (contains_any(app, kDevelopmentApps)) return {"productive", "development"};
  if (contains_any(app, kCommunicationApps)) return {"neutral", "communication"};
  if (contains_any(app, kProductivityApps)) return {"productive", "productivity"};
  if (contains_any(app, kEntertainmentApps) || contains_any(title, kEntertainmentTitles)) {
    return {"distracting", "entertainment"};
  }
  if (contains_any(app, kSystemApps)) return {"neutral", "system"};
  if (contains_any(app, kBrowserNames)) {
    if (page_url) return classify_site(*page_url, window_title);
    return {"neutral", "browsing"};
  }
  return {"neutral", "general"};
}

Classification classify_site(std::string_view page_url, std::string_view window_title) {
  if (page_url.empty()) return {"neutral", "browser-event"};
  const std::string url = to_lower(page_url);
  const std::string title = to_lower(window_title);

  if (is_browser_internal(url)) return {"neutral", "browser-internal"};
  if (contains_any(url, kSocialSites)) return {"distracting", "social_media"};
  if (contains_any(url, kWorkSites) ||
      (contains(url, "google") && contains_any(url, kGoogleWorkSites))) {
    return {"productive", "work_tools"};
  }
  if (contains(url, "docs") || contains(url, "documentation") || contains(title, "documentation") ||
      contains(url, "tutorial") || contains(title, "tutorial") ||
      contains_any(url, kLearningSites)) {
    return {"productive", "learning"};
  }
  if (contains_any(url, kNewsSites) || contains(title, "news") || contains(url, "wikipedia")) {
    return {"neutral", "news"};
  }
  if (contains_any(url, kShoppingSites)) return {"distracting", "shopping"};
  return {"neutral", "browsing"};
}

std::string extract_domain(std::string_view url) {
  if (url.empty()) return "unknown";
  if (is_browser_internal(url)) {
    // "chrome://settings/privacy" splits into "chrome:", "", "settings", ...
    std::size_t first = url.find('/');
    std::size_t second = first == std::string_view::npos ? first : url.find('/', first + 1);
    if (second == std::string_view::npos) return "browser-internal";
    std::string_view rest = url.substr(second + 1);
    return std::string(rest.substr(0, rest.find('/')));
  }
  auto parsed = url::parse(url);
  // A file address or "foo://" has a host that is empty: no domain either.
  if (!parsed.ok() || !parsed->host || parsed->host->empty()) return "unknown";
  return *parsed->host;
}

}  // namespace vl::activity::classify
