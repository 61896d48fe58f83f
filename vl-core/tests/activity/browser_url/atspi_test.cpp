// The AT-SPI backend against a real GTK window on a test display with its own
// accessibility bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "activity/browser_url/address_bar.h"
#include "platform/desktop/accessibility.h"
#include "platform/desktop/fake/window.h"
#include "state/periods.h"

namespace vl::activity::browser_url {
namespace {

using platform::desktop::accessibility_source;
using platform::desktop::FakeWindowSource;

// The test window in a process of its own, killed at the end.
class TestWindow {
 public:
  TestWindow(const char* title, const char* entry_name, const char* entry_text, const char* mode) {
    pid_ = fork();
    if (pid_ == 0) {
      execl(VL_A11Y_WINDOW, VL_A11Y_WINDOW, title, entry_name, entry_text, mode, nullptr);
      _exit(127);
    }
  }
  ~TestWindow() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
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

// Whether an element of that name lies within `depth` levels.
bool has_named(platform::desktop::AccessibleElement& e, std::string_view name, int depth) {
  if (depth <= 0) return false;
  if (e.name() == name) return true;
  auto children = e.children();
  if (!children) return false;
  for (auto& child : *children) {
    if (child && has_named(*child, name, depth - 1)) return true;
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
    return root && has_named(*root, "Address and search bar", kAddressBarSearchDepth);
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
