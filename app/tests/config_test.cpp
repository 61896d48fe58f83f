#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_map.h"
#include "config/capabilities.h"
#include "config/context.h"
#include "config/scripts.h"
#include "json/value.h"

namespace vl::config {
namespace {

TEST(Capabilities, PageCommandsAreGrantedToBothWindows) {
  const Capabilities caps = app_capabilities();
  for (const char* command :
       {"get_app_version", "check_force_logout", "get_sync_stats", "get_task", "quit_app",
        "probe_screen_recording_permission", "test_network_status", "plugin:window|set_focus",
        "plugin:autostart|enable", "plugin:store|save", "plugin:updater|download_and_install",
        "plugin:opener|open_path", "plugin:notification|notify",
        "plugin:macos-permissions|request_camera_permission"}) {
    for (const char* window : {"main", "countdown"}) {
      EXPECT_TRUE(caps.check(command, window, true)) << command << " in " << window;
    }
  }
}

TEST(Capabilities, RefusalsCarryTheCommandKey) {
  const Capabilities caps = app_capabilities();
  struct Case {
    const char* command;
    const char* window;
    bool local;
  };
  const Case refused[] = {
      {"set_tracking_state", "main", true},
      {"store_activity_data", "countdown", true},
      {"update_sync_config", "main", true},
      {"plugin:os|locale", "main", true},
      {"plugin:os|hostname", "main", true},
      {"get_app_version", "settings", true},  // any other window label
      {"get_app_version", "", true},
      {"get_app_version", "main", false},  // remote content
      {"Get_App_Version", "main", true},
      {"get_app_version ", "main", true},
  };
  for (const Case& c : refused) {
    auto result = caps.check(c.command, c.window, c.local);
    ASSERT_FALSE(result) << c.command << " in " << c.window;
    EXPECT_EQ(result.error(), std::string("Command ") + c.command + " not allowed by ACL");
  }
}

TEST(Capabilities, OpenerScopeAndPatterns) {
  EXPECT_EQ(app_capabilities().opener_scope(),
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(pattern_matches("main", "main"));
  EXPECT_FALSE(pattern_matches("main", "main2"));
  EXPECT_TRUE(pattern_matches("https://*", "https://example.org/a"));
  EXPECT_FALSE(pattern_matches("https://*", "ftp://example.org"));
  EXPECT_TRUE(pattern_matches("*", ""));
  EXPECT_TRUE(pattern_matches("a*b*c", "aXbYbc"));
  EXPECT_FALSE(pattern_matches("a*b*c", "aXbYb"));
}

class ContextTest : public ::testing::Test {
 protected:
  ContextTest() : context_(*build_app_context(assets_)) {}
  assets::AssetMap assets_;
  Context context_;
};

TEST_F(ContextTest, IdentityAndPackage) {
  EXPECT_EQ(context_.product_name, "Vantrell Desktop App");
  EXPECT_EQ(context_.version, "1.0.8");
  EXPECT_EQ(context_.identifier, "com.vantrell.app");
  EXPECT_EQ(context_.package.version, (SemVer{1, 0, 8}));
  EXPECT_EQ(context_.package.description, "A Shell App");
  EXPECT_EQ(context_.package.package_name, "vantrellapp");
  EXPECT_EQ(context_.icon.size(), 4096u);
  EXPECT_EQ(context_.assets, &assets_);
  EXPECT_EQ(context_.bundle_icons.front(), "icons/32x32.png");
}

TEST_F(ContextTest, Windows) {
  ASSERT_EQ(context_.windows.size(), 2u);
  const WindowConfig* main = context_.window("main");
  const WindowConfig* countdown = context_.window("countdown");
  ASSERT_TRUE(main && countdown);
  EXPECT_EQ(&context_.windows[0], main);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Vantrell Desktop App");
  EXPECT_EQ(main->width, 1200);
  EXPECT_EQ(main->height, 700);
  EXPECT_TRUE(main->visible && main->decorations && main->resizable && !main->transparent);
  EXPECT_FALSE(main->skip_taskbar);

  EXPECT_EQ(countdown->url, "index.html#/countdown");
  EXPECT_EQ(countdown->title, "Countdown Overlay");
  EXPECT_EQ(countdown->width, 400);
  EXPECT_EQ(countdown->height, 220);
  EXPECT_FALSE(countdown->visible || countdown->decorations || countdown->resizable ||
               countdown->minimizable || countdown->drag_drop);
  EXPECT_TRUE(countdown->transparent && countdown->skip_taskbar && countdown->center);
  EXPECT_EQ(context_.window("settings"), nullptr);
}

TEST_F(ContextTest, PolicyDirectivesInOrder) {
  const std::string& policy = context_.content_security_policy;
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < policy.size()) {
    std::size_t end = policy.find(';', start);
    ASSERT_NE(end, std::string::npos) << "every directive ends with ';'";
    std::string directive = policy.substr(start, end - start);
    directive.erase(0, directive.find_first_not_of(' '));
    names.push_back(directive.substr(0, directive.find(' ')));
    start = end + 1;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "font-src", "style-src", "script-src",
                                             "img-src", "connect-src", "media-src"}));
  for (const char* needle : {"script-src 'self' 'unsafe-inline';", "img-src 'self' data: ",
                             "http://localhost:5000 ", "http://localhost:5001 ",
                             "http://localhost:8787 ", " ipc: ", " vantrell: ", "/favicon.ico;"}) {
    EXPECT_NE(policy.find(needle), std::string::npos) << needle;
  }
}

// Each directive of a policy text with its sources, by directive name.
std::map<std::string, std::string> directives_of(const std::string& policy) {
  std::map<std::string, std::string> out;
  std::istringstream in(policy);
  for (std::string directive; std::getline(in, directive, ';');) {
    directive.erase(0, directive.find_first_not_of(' '));
    if (directive.empty()) continue;
    const std::size_t space = directive.find(' ');
    out[directive.substr(0, space)] = space == std::string::npos ? "" : directive.substr(space + 1);
  }
  return out;
}

// The entry page repeats the policy in a meta element (its directives in an order of its
// own): every directive with the same sources.
TEST_F(ContextTest, TheEntryPageStatesTheSamePolicy) {
  const char* tests = std::getenv("VL_TEST_DATA");
  ASSERT_NE(tests, nullptr);
  std::ifstream file(std::filesystem::path(tests) / "../../ui/index.html");
  ASSERT_TRUE(file) << "no entry page";
  const std::string page{std::istreambuf_iterator<char>(file), {}};
  const std::size_t meta = page.find("http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(meta, std::string::npos);
  const std::size_t start = page.find("content=\"", meta);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = page.find('"', start + 9);
  ASSERT_NE(end, std::string::npos);
  const auto stated = directives_of(page.substr(start + 9, end - start - 9));
  EXPECT_EQ(stated.size(), 7u);
  EXPECT_EQ(stated, directives_of(context_.content_security_policy));
}

TEST_F(ContextTest, GlobalScriptsAndTheirHashes) {
  ASSERT_EQ(context_.global_scripts.size(), 7u);
  EXPECT_EQ(context_.global_scripts[0].name, "core");
  ASSERT_EQ(context_.script_hashes.size(), 7u);
  auto well_formed = [](const std::string& hash) {
    if (!hash.starts_with("'sha256-") || !hash.ends_with("='")) return false;
    const std::string digest = hash.substr(8, 43);
    return digest.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
           std::string::npos;
  };
  for (std::size_t i = 0; i < context_.script_hashes.size(); ++i) {
    EXPECT_EQ(context_.script_hashes[i].size(), 53u);
    EXPECT_TRUE(well_formed(context_.script_hashes[i])) << context_.script_hashes[i];
    EXPECT_EQ(context_.script_hashes[i], script_hash(context_.global_scripts[i].source));
  }
  // The digest of the empty text, a known value.
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  ASSERT_TRUE(context_.page_hashes.contains("/index.html"));
  // A window's label reaches its page as a JSON string, whatever it holds.
  EXPECT_EQ(
      window_label_script("main"),
      R"(Object.defineProperty(window, "__vlWindowLabel", {value: "main", enumerable: false});)");
  EXPECT_NE(window_label_script("a\"b").find(R"(value: "a\"b")"), std::string::npos);
  EXPECT_TRUE(context_.page_hashes.at("/index.html").empty());
}

TEST_F(ContextTest, ServiceConfiguration) {
  ASSERT_TRUE(context_.services.contains("notification"));
  EXPECT_TRUE(context_.services.at("notification").is_null());
  const json::Value& updater = context_.services.at("updater");
  const json::Value* endpoints = updater.find("endpoints");
  ASSERT_TRUE(endpoints && endpoints->is_array());
  ASSERT_EQ(endpoints->as_array().size(), 2u);
  EXPECT_TRUE(endpoints->as_array()[0].as_string().ends_with("/downloads/windows/latest.json"));
  EXPECT_TRUE(endpoints->as_array()[1].as_string().ends_with("/downloads/macos/latest.json"));
  EXPECT_TRUE(endpoints->as_array()[0].as_string().starts_with("https://"));
  EXPECT_EQ(updater.find("pubkey")->as_string().size(), 152u);
  EXPECT_EQ(updater.find("windows")->find("installMode")->as_string(), "passive");
}

TEST(Version, Parse) {
  EXPECT_EQ(*parse_version("1.0.8"), (SemVer{1, 0, 8}));
  EXPECT_EQ(*parse_version("10.20.30"), (SemVer{10, 20, 30}));
  for (const char* bad :
       {"", "1", "1.0", "1.0.", "1..8", "1.0.8.1", "a.b.c", "1.0.8-beta", "-1.0.8"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace vl::config
