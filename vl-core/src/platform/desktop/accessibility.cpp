#include "platform/desktop/accessibility.h"

#include <atomic>

#include "platform/desktop/linux/atspi_accessibility.h"

namespace vl::platform::desktop {

namespace {
std::atomic<AccessibilitySource*> installed_accessibility{nullptr};
}  // namespace

AccessibilitySource& accessibility_source() {
  if (AccessibilitySource* s = installed_accessibility.load(std::memory_order_acquire)) return *s;
  static AtspiAccessibilitySource atspi;
  return atspi;
}

AccessibilitySource* install_accessibility_source(AccessibilitySource* source) {
  return installed_accessibility.exchange(source, std::memory_order_acq_rel);
}

}  // namespace vl::platform::desktop
