#include "activity/classify/browser_page.h"

#include <gtest/gtest.h>

#include "activity/classify/idle.h"
#include "platform/desktop/fake/idle.h"

namespace vl::activity::classify {
namespace {

class CurrentBrowserPage : public ::testing::Test {
 protected:
  void SetUp() override { set_current_browser_url(std::nullopt); }
  void TearDown() override { set_current_browser_url(std::nullopt); }
};

TEST_F(CurrentBrowserPage, NotABrowserHasNoPage) {
  set_current_browser_url("https://example.com/a");
  EXPECT_EQ(current_browser_page("notepad.exe", "notes"), BrowserPage{});
}

TEST_F(CurrentBrowserPage, WithoutAddressOnlyATitleThatSaysSomething) {
  EXPECT_EQ(current_browser_page("chrome.exe", "chrome.exe"), BrowserPage{});
  EXPECT_EQ(current_browser_page("chrome.exe", ""), BrowserPage{});
  // Compared byte for byte with the name as passed in, not lower-cased.
  EXPECT_EQ(current_browser_page("Chrome", "chrome").page_title, "chrome");
  EXPECT_EQ(current_browser_page("chrome.exe", "Inbox").page_title, "Inbox");
}

TEST_F(CurrentBrowserPage, WithAddress) {
  set_current_browser_url("https://Example.com/");
  BrowserPage root = current_browser_page("chrome.exe", "chrome.exe");
  EXPECT_EQ(root.url, "https://Example.com/");
  EXPECT_EQ(root.domain, "example.com");
  EXPECT_EQ(root.url_path, std::nullopt);  // "/" says nothing
  EXPECT_EQ(root.page_title, "chrome.exe");

  set_current_browser_url("https://example.com/a b/ü?q=1#top");
  BrowserPage deep = current_browser_page("firefox", "");
  EXPECT_EQ(deep.url_path, "/a%20b/%C3%BC");
  EXPECT_EQ(deep.page_title, "");

  set_current_browser_url("not an address");
  BrowserPage bad = current_browser_page("firefox", "Title");
  EXPECT_EQ(bad.url, "not an address");
  EXPECT_EQ(bad.domain, "unknown");
  EXPECT_EQ(bad.url_path, std::nullopt);

  set_current_browser_url(std::nullopt);
  EXPECT_EQ(current_browser_page("firefox", "Title").url, std::nullopt);
}

TEST(SystemIdleSeconds, WholeSecondsAndZeroOnFailure) {
  platform::desktop::FakeIdleSource idle(0);
  EXPECT_EQ(get_system_idle_seconds(), 0u);
  idle.set(999);
  EXPECT_EQ(get_system_idle_seconds(), 0u);
  idle.set(90'900);
  EXPECT_EQ(get_system_idle_seconds(), 90u);
  idle.set(std::nullopt);
  EXPECT_EQ(get_system_idle_seconds(), 0u);
}

}  // namespace
}  // namespace vl::activity::classify
