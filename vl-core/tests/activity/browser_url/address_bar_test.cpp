#include "activity/browser_url/address_bar.h"

#include <gtest/gtest.h>

#include "platform/desktop/fake/accessibility.h"
#include "platform/desktop/fake/window.h"
#include "state/periods.h"

namespace vl::activity::browser_url {
namespace {

using platform::desktop::ControlType;
using platform::desktop::FakeAccessibilitySource;
using platform::desktop::FakeAccessible;
using platform::desktop::FakeWindowSource;

TEST(NormalizeAddress, KeepsWebAddressesAndCompletesBareHosts) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://a.test/x?q=1#f", "https://a.test/x?q=1#f"},
      {"http://intranet", "http://intranet"},
      {"example.com/path?q=1", "https://example.com/path?q=1"},
      {"127.0.0.1:8080/x", "https://127.0.0.1:8080/x"},
      {"localhost", "https://localhost"},
      {"localhost/app?x", "https://localhost/app?x"},
      // the host part ends at the first "/", then at the first "?"
      {"example.com?q=a/b", "https://example.com?q=a/b"},
      {"search?q=a.b", std::nullopt},
      {"intranet/a.b", std::nullopt},
      {"localhost:3000", std::nullopt},
      // search words, other schemes and browser pages
      {"", std::nullopt},
      {"how to cook rice", std::nullopt},
      {"https://a.test/a b", std::nullopt},
      {"HTTPS://A.test/", std::nullopt},
      {"chrome://settings/privacy", std::nullopt},
      {"view-source:https://a.test/", std::nullopt},
      {"file:///tmp/a.txt", std::nullopt},
      {"about:blank", std::nullopt},
      {"intranet", std::nullopt},
  };
  for (const auto& [value, address] : cases) EXPECT_EQ(normalize_address(value), address) << value;
}

FakeAccessible element(std::optional<ControlType> type, std::optional<std::string> name,
                       std::optional<std::string> id = std::nullopt) {
  FakeAccessible e;
  e.control_type = type;
  e.name = std::move(name);
  e.automation_id = std::move(id);
  return e;
}

// An edit field that the search takes for the address bar, holding `value`.
FakeAccessible bar(std::optional<std::string> value, std::string name = "Address and search bar") {
  FakeAccessible e = element(ControlType::Edit, std::move(name));
  e.value = std::move(value);
  return e;
}

FakeAccessible group(std::string name, std::vector<FakeAccessible> children) {
  FakeAccessible e = element(ControlType::Other, std::move(name));
  e.children = std::move(children);
  return e;
}

class AddressBarTest : public ::testing::Test {
 protected:
  // The address found in `root` as the only window's tree.
  std::optional<std::string> search(FakeAccessible root, int depth = kAddressBarSearchDepth) {
    trees_.set_tree(1, std::move(root));
    auto top = trees_.window_root(1);
    return find_address(*top, depth);
  }

  FakeAccessibilitySource trees_;
};

TEST_F(AddressBarTest, RecognisesAddressBarsByKindNameOrId) {
  struct Case {
    FakeAccessible e;
    bool is_bar;
  };
  const Case cases[] = {
      {element(ControlType::Edit, "Address and search bar"), true},
      {element(ControlType::Edit, "Search with Google or enter address"), true},
      {element(ControlType::Edit, "SEARCH BAR"), true},
      {element(ControlType::Edit, "ADRESSE"), false},
      {element(ControlType::Edit, "Find in page"), false},
      {element(ControlType::Other, "Address"), false},
      {element(ControlType::Edit, std::nullopt), false},
      {element(std::nullopt, "Address"), false},
      {element(ControlType::Other, "Search", "urlbar-input"), true},
      {element(std::nullopt, std::nullopt, "urlbar-input"), true},
      {element(ControlType::Edit, "Search", "urlbar-input-box"), false},
  };
  for (const Case& c : cases) {
    trees_.set_tree(1, c.e);
    EXPECT_EQ(is_address_bar(*trees_.window_root(1)), c.is_bar)
        << c.e.name.value_or("<none>") << " / " << c.e.automation_id.value_or("<none>");
  }
}

TEST_F(AddressBarTest, LooksTwelveLevelsDeep) {
  // A chain of groups with the bar as the last element, `levels` below the top.
  auto chain = [](int levels) {
    FakeAccessible e = bar("deep.test/");
    for (int i = 0; i < levels; ++i) e = group("level", {e});
    return e;
  };
  EXPECT_EQ(search(chain(11)), "https://deep.test/");
  EXPECT_EQ(search(chain(12)), std::nullopt);
  EXPECT_EQ(search(chain(0), 1), "https://deep.test/");
  EXPECT_EQ(search(chain(0), 0), std::nullopt);
}

TEST_F(AddressBarTest, SearchesDepthFirstAndStopsAtTheFirstAddress) {
  FakeAccessible root = group("window", {
                                            group("toolbar", {group("box", {bar("first.test")})}),
                                            bar("second.test"),
                                            group("page", {}),
                                        });
  EXPECT_EQ(search(root), "https://first.test");
  EXPECT_EQ(trees_.examined(),
            (std::vector<std::string>{"window", "toolbar", "box", "Address and search bar"}));
}

TEST_F(AddressBarTest, ABarThatYieldsNothingEndsItsBranchOnly) {
  // The typed words yield nothing, the bar's own children are not looked at, and the search
  // goes on with its sibling.
  FakeAccessible typing = bar("how to cook");
  typing.children = {bar("hidden.test")};
  EXPECT_EQ(search(group("window", {typing, bar("next.test")})), "https://next.test");

  // A bar whose value cannot be read is searched like any other element.
  FakeAccessible unreadable = bar(std::nullopt);
  unreadable.children = {bar("inner.test")};
  EXPECT_EQ(search(group("window", {unreadable})), "https://inner.test");
}

TEST_F(AddressBarTest, UnreadableBranchesAreSkipped) {
  FakeAccessible broken = group("broken", {bar("lost.test")});
  broken.children_fail = true;
  FakeAccessible gone = bar("gone.test");
  gone.unreachable = true;
  EXPECT_EQ(search(group("window", {broken, gone, bar("kept.test")})), "https://kept.test");

  FakeAccessible no_list = group("window", {bar("a.test")});
  no_list.children_fail = true;
  EXPECT_EQ(search(no_list), std::nullopt);
}

TEST_F(AddressBarTest, TheWalkNeverEntersThePageAndStopsAfterItsBudget) {
  // An address bar inside the page's document is a form field of the page, not the browser's.
  FakeAccessible page = element(ControlType::Document, "page");
  page.children = {bar("form.test")};
  EXPECT_EQ(search(group("window", {page, bar("ui.test")})), "https://ui.test");
  EXPECT_EQ(search(group("window", {page})), std::nullopt);

  // A wide tree: the bar after the budget of elements is not reached.
  std::vector<FakeAccessible> tabs(kAddressBarSearchNodes, group("tab", {}));
  tabs.push_back(bar("late.test"));
  trees_.clear_examined();
  EXPECT_EQ(search(group("window", tabs)), std::nullopt);
  EXPECT_EQ(trees_.examined().size(), static_cast<std::size_t>(kAddressBarSearchNodes));
  tabs.erase(tabs.begin() + 10, tabs.end() - 1);
  EXPECT_EQ(search(group("window", tabs)), "https://late.test");
}

TEST_F(AddressBarTest, AsksTheApplicationToSearchWhereItCan) {
  FakeAccessible find_field = bar("find.test", "Find in page");
  FakeAccessible window = group(
      "window",
      {group("toolbar", {group("box", {find_field, bar("first.test")})}), bar("second.test")});
  window.searchable = true;
  EXPECT_EQ(search(window), "https://first.test");
  EXPECT_EQ(trees_.searches(), 1);
  // Only the entries it answered were looked at: no walk through the groups.
  EXPECT_EQ(trees_.examined(),
            (std::vector<std::string>{"Find in page", "Address and search bar"}));

  // Its answer is final: no entry is an address bar, so no address, and no walk either.
  FakeAccessible no_bar = group("window", {find_field, group("page", {})});
  no_bar.searchable = true;
  trees_.clear_examined();
  EXPECT_EQ(search(no_bar), std::nullopt);
  EXPECT_EQ(trees_.examined(), std::vector<std::string>{"Find in page"});

  // Typed words in the bar give nothing, as in the walk.
  FakeAccessible typing = group("window", {bar("how to cook")});
  typing.searchable = true;
  EXPECT_EQ(search(typing), std::nullopt);
}

TEST_F(AddressBarTest, ValuesBecomeValidUtf8) {
  EXPECT_EQ(search(bar("a.test/\xff\xfe")), "https://a.test/\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(AddressBarTest, FocusTestAsksTheFocusedElement) {
  EXPECT_FALSE(is_address_bar_focused()) << "nothing focused";
  trees_.set_focused(bar("a.test"));
  EXPECT_TRUE(is_address_bar_focused());
  trees_.set_focused(element(ControlType::Edit, "Message body"));
  EXPECT_FALSE(is_address_bar_focused());
  trees_.set_focused(element(ControlType::Other, std::nullopt, "urlbar-input"));
  EXPECT_TRUE(is_address_bar_focused());
}

TEST_F(AddressBarTest, ReadsTheForegroundWindowPreparingEachNewWindowOnce) {
  state::ScopedPeriods periods(state::fast_periods());
  FakeWindowSource windows;
  EXPECT_EQ(get_browser_url(), std::nullopt) << "no foreground window";
  EXPECT_TRUE(trees_.prepared().empty());

  windows.show(501, {"A - Google Chrome", 1});
  trees_.set_tree(501, group("window", {bar("a.test/")}));
  EXPECT_EQ(get_browser_url(), "https://a.test/");
  EXPECT_EQ(get_browser_url(), "https://a.test/");
  windows.show(502, {"B - Google Chrome", 1});  // no tree
  EXPECT_EQ(get_browser_url(), std::nullopt);
  windows.show(501, {"A - Google Chrome", 1});
  EXPECT_EQ(get_browser_url(), "https://a.test/");
  EXPECT_EQ(trees_.prepared(), (std::vector<platform::desktop::WindowId>{501, 502, 501}));
}

}  // namespace
}  // namespace vl::activity::browser_url
