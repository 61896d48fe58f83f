#include "platform/desktop/fake/accessibility.h"

namespace vl::platform::desktop {

// A view of one node of a scripted tree; the tree stays alive while any view of it does.
class FakeAccessibilitySource::Element final : public AccessibleElement {
 public:
  Element(std::shared_ptr<const FakeAccessible> tree, const FakeAccessible* node,
          std::shared_ptr<Shared> shared)
      : tree_(std::move(tree)), node_(node), shared_(std::move(shared)) {}

  std::optional<ControlType> control_type() override {
    {
      std::lock_guard lock(shared_->mu);
      shared_->examined.push_back(node_->name.value_or(""));
    }
    return node_->control_type;
  }
  std::optional<std::string> name() override { return node_->name; }
  std::optional<std::string> automation_id() override { return node_->automation_id; }
  std::optional<std::string> value() override { return node_->value; }
  std::optional<std::vector<std::unique_ptr<AccessibleElement>>> children() override {
    if (node_->children_fail) return std::nullopt;
    std::vector<std::unique_ptr<AccessibleElement>> out;
    for (const FakeAccessible& child : node_->children) {
      if (child.unreachable)
        out.push_back(nullptr);
      else
        out.push_back(std::make_unique<Element>(tree_, &child, shared_));
    }
    return out;
  }
  std::optional<std::vector<std::unique_ptr<AccessibleElement>>> find_entries(
      std::size_t limit) override {
    {
      std::lock_guard lock(shared_->mu);
      ++shared_->searches;
    }
    if (!node_->searchable) return std::nullopt;
    std::vector<std::unique_ptr<AccessibleElement>> out;
    collect_entries(*node_, limit, out);
    return out;
  }

 private:
  void collect_entries(const FakeAccessible& node, std::size_t limit,
                       std::vector<std::unique_ptr<AccessibleElement>>& out) {
    for (const FakeAccessible& child : node.children) {
      if (out.size() >= limit) return;
      if (child.control_type == ControlType::Edit)
        out.push_back(std::make_unique<Element>(tree_, &child, shared_));
      collect_entries(child, limit, out);
    }
  }

  std::shared_ptr<const FakeAccessible> tree_;
  const FakeAccessible* node_;
  std::shared_ptr<Shared> shared_;
};

FakeAccessibilitySource::FakeAccessibilitySource()
    : previous_(install_accessibility_source(this)) {}
FakeAccessibilitySource::~FakeAccessibilitySource() { install_accessibility_source(previous_); }

void FakeAccessibilitySource::prepare_window(WindowId window) {
  std::lock_guard lock(shared_->mu);
  shared_->prepared.push_back(window);
}

std::unique_ptr<AccessibleElement> FakeAccessibilitySource::window_root(WindowId window) {
  std::lock_guard lock(mu_);
  auto it = trees_.find(window);
  if (it == trees_.end()) return nullptr;
  return std::make_unique<Element>(it->second, it->second.get(), shared_);
}

std::unique_ptr<AccessibleElement> FakeAccessibilitySource::focused_element() {
  std::lock_guard lock(mu_);
  if (!focused_) return nullptr;
  return std::make_unique<Element>(focused_, focused_.get(), shared_);
}

void FakeAccessibilitySource::set_tree(WindowId window, std::optional<FakeAccessible> root) {
  std::lock_guard lock(mu_);
  if (root)
    trees_[window] = std::make_shared<const FakeAccessible>(std::move(*root));
  else
    trees_.erase(window);
}

void FakeAccessibilitySource::set_focused(std::optional<FakeAccessible> element) {
  std::lock_guard lock(mu_);
  focused_ = element ? std::make_shared<const FakeAccessible>(std::move(*element)) : nullptr;
}

std::vector<WindowId> FakeAccessibilitySource::prepared() const {
  std::lock_guard lock(shared_->mu);
  return shared_->prepared;
}

std::vector<std::string> FakeAccessibilitySource::examined() const {
  std::lock_guard lock(shared_->mu);
  return shared_->examined;
}

int FakeAccessibilitySource::searches() const {
  std::lock_guard lock(shared_->mu);
  return shared_->searches;
}

void FakeAccessibilitySource::clear_examined() {
  std::lock_guard lock(shared_->mu);
  shared_->examined.clear();
}

}  // namespace vl::platform::desktop
