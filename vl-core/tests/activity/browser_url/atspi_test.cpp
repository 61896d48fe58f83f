// The AT-SPI backend against a real GTK window on a test display with its own
// accessibility bus.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "a11y_support.h"
#include "activity/browser_url/address_bar.h"
#include "platform/desktop/accessibility.h"
#include "platform/desktop/fake/window.h"
#include "state/periods.h"

namespace vl::activity::browser_url {
namespace {

using platform::desktop::accessibility_source;
using platform::desktop::FakeWindowSource;

// The test window in a process of its own, killed at the end.
class TestWindow : public test::ChildProcess {
 public:
  TestWindow(const char* title, const char* entry_name, const char* entry_text, const char* mode)
      : ChildProcess({VL_A11Y_WINDOW, title, entry_name, entry_text, mode}) {}
};

// Asks until `done` holds or 60 s have passed: the window's application registers with the
// accessibility bus some time after it starts.
template <typename F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class AtspiTest : public ::testing::Test {
 protected:
  // The window's process as the foreground window's owner.
  void show(platform::desktop::WindowId id, const TestWindow& window, const char* title) {
    windows_.set_process(window.pid(), "/usr/bin/chromium");
    windows_.show(id, {title, window.pid()});
  }

  state::ScopedPeriods periods_{state::fast_periods()};
  FakeWindowSource windows_;
};

TEST_F(AtspiTest, ReadsTheAddressBarOfARealWindowAndItsFocus) {
  TestWindow window("Docs - Chromium", "Address and search bar", "example.com/x?q=1", "focus");
  show(11, window, "Docs - Chromium");
  ASSERT_TRUE(eventually([] { return get_browser_url() == "https://example.com/x?q=1"; }));
  EXPECT_TRUE(eventually([] { return is_address_bar_focused(); }));
}

TEST_F(AtspiTest, AnUnfocusedBarIsReadButNotFocused) {
  TestWindow window("Start - Chromium", "Address and search bar", "http://intranet/", "button");
  show(12, window, "Start - Chromium");
  ASSERT_TRUE(eventually([] { return get_browser_url() == "http://intranet/"; }));
  EXPECT_FALSE(is_address_bar_focused());
}

TEST_F(AtspiTest, APasswordFieldIsNeverRead) {
  TestWindow window("Login - Chromium", "Address and search bar", "secret.test/pw", "password");
  show(13, window, "Login - Chromium");
  ASSERT_TRUE(eventually([] {
    auto root = accessibility_source().window_root(13);
    return root && test::has_named(*root, "Address and search bar", kAddressBarSearchDepth);
  }));
  // A password field is no address bar, and its content stays unread.
  EXPECT_EQ(get_browser_url(), std::nullopt);
  EXPECT_FALSE(is_address_bar_focused());
}

TEST_F(AtspiTest, AWindowWithoutATreeGivesNothing) {
  windows_.set_process(999999, "/usr/bin/chromium");
  windows_.show(14, {"Nothing - Chromium", 999999});
  EXPECT_EQ(accessibility_source().window_root(14), nullptr);
  EXPECT_EQ(get_browser_url(), std::nullopt);
  EXPECT_FALSE(is_address_bar_focused());
}

}  // namespace
}  // namespace vl::activity::browser_url
