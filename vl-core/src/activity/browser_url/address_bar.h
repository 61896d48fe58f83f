#pragma once

// The address shown in the foreground browser's address bar, found in the window's
// accessibility tree.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/accessibility.h"

namespace vl::activity::browser_url {

// How deep the walk looks: the window's top element and eleven levels below it.
inline constexpr int kAddressBarSearchDepth = 12;
// How many elements the walk examines at most.
inline constexpr int kAddressBarSearchNodes = 1000;
// How many entries the application's own search answers at most.
inline constexpr std::size_t kAddressBarSearchMatches = 8;

// The address an address-bar value shows: unchanged when it begins with "http://" or
// "https://"; "https://" in front when it has no scheme and its host part has a dot or is
// "localhost"; nothing for an empty value, words with a space, another scheme, or a bare word.
std::optional<std::string> normalize_address(std::string_view value);

// An edit field named like an address or search bar, or the element with the id
// "urlbar-input" whatever its kind.
bool is_address_bar(platform::desktop::AccessibleElement& element);

// The normalised value of the first address bar below `element` whose value can be read,
// which may be nothing. Where the application searches its tree itself, its entries are
// asked, in one request; otherwise a depth-first walk looks down `depth` levels
// (0: nothing) and at no more than kAddressBarSearchNodes elements, never into a document
// (the page's content). In the walk an address bar whose value cannot be read is searched
// like any other element.
std::optional<std::string> find_address(platform::desktop::AccessibleElement& element,
                                        int depth = kAddressBarSearchDepth);

// Whether the element with the keyboard focus is an address bar; false when unknown.
bool is_address_bar_focused();

// The address in the foreground window's address bar, as valid UTF-8; nothing when there is
// no foreground window, no tree or no address. A window seen for the first time is
// prepared and given a short pause (the browser-window preparation period) first.
std::optional<std::string> get_browser_url();

}  // namespace vl::activity::browser_url
