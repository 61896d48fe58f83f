#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/window.h"

namespace vl::platform::desktop {

// The kinds of control the address-bar search tells apart: a text field the user types
// into, a document (a web page's content, which the search never enters), and everything
// else. Password fields count as everything else.
enum class ControlType { Edit, Document, Other };

// One element of an application's accessibility tree, read on demand. Every read may fail
// (the application went away, or does not answer): nothing then.
class AccessibleElement {
 public:
  virtual ~AccessibleElement() = default;

  virtual std::optional<ControlType> control_type() = 0;
  virtual std::optional<std::string> name() = 0;
  // The id the application gives the element ("urlbar-input"); nothing when it has none.
  virtual std::optional<std::string> automation_id() = 0;
  // The text the element holds (an entry's content); nothing when it holds none or it
  // cannot be read. Bytes as the application sent them.
  virtual std::optional<std::string> value() = 0;
  // Its direct children in the tree's order: nothing when the list cannot be taken, a null
  // entry for a child that cannot be taken from it.
  virtual std::optional<std::vector<std::unique_ptr<AccessibleElement>>> children() = 0;
  // The editable, focusable entries below this element in the tree's order, at most `limit`,
  // found by the application itself in one request; nothing when it offers no such search
  // or the request fails.
  virtual std::optional<std::vector<std::unique_ptr<AccessibleElement>>> find_entries(
      std::size_t limit) = 0;
};

// The accessibility trees of the desktop's applications.
class AccessibilitySource {
 public:
  virtual ~AccessibilitySource() = default;

  // Asks the application behind a window to make its tree ready; called the first time the
  // window is seen, before its tree is read. Answers nothing and never fails.
  virtual void prepare_window(WindowId window) = 0;
  // The top element of a window's tree; nullptr when it has none or it cannot be reached.
  virtual std::unique_ptr<AccessibleElement> window_root(WindowId window) = 0;
  // The element that has the keyboard focus; nullptr when none is known.
  virtual std::unique_ptr<AccessibleElement> focused_element() = 0;
};

// The source the process uses: AT-SPI unless a test installed another
// (see fake/accessibility.h).
AccessibilitySource& accessibility_source();
// Installs a source (nullptr: AT-SPI's again) and answers the one installed before.
AccessibilitySource* install_accessibility_source(AccessibilitySource* source);

}  // namespace vl::platform::desktop
