#include "activity/browser_url/address_bar.h"

#include <atomic>
#include <thread>

#include "activity/classify/lower.h"
#include "base/utf8.h"
#include "state/periods.h"

namespace vl::activity::browser_url {

namespace desktop = platform::desktop;

namespace {

// LAST_PROBED_WINDOW: the last foreground window prepared (0: none yet). Only the poller's
// thread uses it; it is never reset.
std::atomic<desktop::WindowId> last_probed_window{0};

}  // namespace

std::optional<std::string> normalize_address(std::string_view value) {
  if (value.empty()) return std::nullopt;
  if (value.find(' ') != std::string_view::npos) return std::nullopt;
  if (value.starts_with("http://") || value.starts_with("https://")) return std::string(value);
  if (value.find("://") != std::string_view::npos) return std::nullopt;
  std::string_view host = value.substr(0, value.find('/'));
  host = host.substr(0, host.find('?'));
  if (host.find('.') == std::string_view::npos && host != "localhost") return std::nullopt;
  return "https://" + std::string(value);
}

namespace {

bool is_address_bar(desktop::AccessibleElement& element, std::optional<desktop::ControlType> type) {
  if (type == desktop::ControlType::Edit) {
    const std::string name = classify::to_lower(element.name().value_or(""));
    if (name.find("address") != std::string::npos || name.find("search bar") != std::string::npos)
      return true;
  }
  return element.automation_id().value_or("") == "urlbar-input";
}

// The normalised value of an address bar whose value can be read; nothing else when it is
// no address bar or its value cannot be read.
std::optional<std::optional<std::string>> bar_value(desktop::AccessibleElement& element,
                                                    std::optional<desktop::ControlType> type) {
  if (!is_address_bar(element, type)) return std::nullopt;
  auto value = element.value();
  if (!value) return std::nullopt;
  return normalize_address(base::to_valid_utf8(*value));
}

std::optional<std::string> walk(desktop::AccessibleElement& element, int depth, int& budget) {
  if (depth <= 0 || budget <= 0) return std::nullopt;
  --budget;
  const auto type = element.control_type();
  if (auto found = bar_value(element, type)) return *found;
  if (type == desktop::ControlType::Document) return std::nullopt;
  auto children = element.children();
  if (!children) return std::nullopt;
  for (auto& child : *children) {
    if (!child) continue;
    if (auto address = walk(*child, depth - 1, budget)) return address;
    if (budget <= 0) break;
  }
  return std::nullopt;
}

}  // namespace

bool is_address_bar(desktop::AccessibleElement& element) {
  return is_address_bar(element, element.control_type());
}

std::optional<std::string> find_address(desktop::AccessibleElement& element, int depth) {
  if (depth <= 0) return std::nullopt;
  if (auto entries = element.find_entries(kAddressBarSearchMatches)) {
    for (auto& entry : *entries) {
      if (!entry) continue;
      if (auto found = bar_value(*entry, entry->control_type())) return *found;
    }
    return std::nullopt;
  }
  int budget = kAddressBarSearchNodes;
  return walk(element, depth, budget);
}

bool is_address_bar_focused() {
  auto focused = desktop::accessibility_source().focused_element();
  return focused && is_address_bar(*focused);
}

std::optional<std::string> get_browser_url() {
  auto window = desktop::window_source().foreground_window();
  if (!window) return std::nullopt;
  auto& source = desktop::accessibility_source();
  if (last_probed_window.load(std::memory_order_relaxed) != *window) {
    source.prepare_window(*window);
    std::this_thread::sleep_for(state::periods().browser_window_prepare);
    last_probed_window.store(*window, std::memory_order_relaxed);
  }
  auto root = source.window_root(*window);
  if (!root) return std::nullopt;
  return find_address(*root);
}

}  // namespace vl::activity::browser_url
