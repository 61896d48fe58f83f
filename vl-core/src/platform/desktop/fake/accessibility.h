#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/accessibility.h"

namespace vl::platform::desktop {

// One element of a scripted tree. Reads answer the fields as set; an absent field is a read
// that fails.
struct FakeAccessible {
  std::optional<ControlType> control_type = ControlType::Other;
  std::optional<std::string> name;
  std::optional<std::string> automation_id;
  std::optional<std::string> value;
  std::vector<FakeAccessible> children;
  // The list of children cannot be taken.
  bool children_fail = false;
  // This element cannot be taken from its parent's list (a null entry there).
  bool unreachable = false;
  // The application searches below this element itself: find_entries answers the edit
  // fields below it (its whole subtree, in order); otherwise it answers nothing.
  bool searchable = false;
};

// Scripted trees per window and a scripted focused element. While it lives it is the
// process's accessibility source; the one before it comes back when it goes.
class FakeAccessibilitySource final : public AccessibilitySource {
 public:
  FakeAccessibilitySource();
  ~FakeAccessibilitySource() override;
  FakeAccessibilitySource(const FakeAccessibilitySource&) = delete;
  FakeAccessibilitySource& operator=(const FakeAccessibilitySource&) = delete;

  void prepare_window(WindowId window) override;
  std::unique_ptr<AccessibleElement> window_root(WindowId window) override;
  std::unique_ptr<AccessibleElement> focused_element() override;

  // A window's tree; nothing: the window has none.
  void set_tree(WindowId window, std::optional<FakeAccessible> root);
  // The focused element; nothing: none is known.
  void set_focused(std::optional<FakeAccessible> element);

  // The windows prepared so far, in order.
  std::vector<WindowId> prepared() const;
  // The names of the elements whose control type was read, in order ("" for no name).
  std::vector<std::string> examined() const;
  void clear_examined();
  // How many searches the application was asked for.
  int searches() const;

 private:
  struct Shared {
    std::mutex mu;
    std::vector<WindowId> prepared;
    std::vector<std::string> examined;
    int searches = 0;
  };
  class Element;

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  mutable std::mutex mu_;
  std::map<WindowId, std::shared_ptr<const FakeAccessible>> trees_;
  std::shared_ptr<const FakeAccessible> focused_;
  AccessibilitySource* previous_;
};

}  // namespace vl::platform::desktop
