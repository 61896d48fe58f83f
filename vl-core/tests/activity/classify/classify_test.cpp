#include "activity/classify/classify.h"

#include <gtest/gtest.h>

#include "activity/classify/lower.h"

namespace vl::activity::classify {
namespace {

struct ActivityCase {
  const char* app;
  const char* title;
  Classification expected;
};

TEST(ClassifyActivity, ApplicationRulesInOrder) {
  const ActivityCase cases[] = {
      {"Code.exe", "main.cpp - project", {"productive", "development"}},
      {"WINWORD.EXE", "Report.docx", {"productive", "productivity"}},
      {"Teams.exe", "Chat", {"neutral", "communication"}},
      {"notepad.exe", "notes.txt", {"neutral", "general"}},
      {"chrome.exe", "Music - YouTube", {"distracting", "entertainment"}},
      {"chrome.exe", "Inbox - Mail", {"neutral", "browsing"}},
      {"msedge.exe", "New tab", {"neutral", "browsing"}},
      // The earlier rule wins.
      {"code-teams.exe", "", {"productive", "development"}},
      {"Spotify.exe", "Code playlist", {"distracting", "entertainment"}},
      // Only rule 4 reads the title, and it comes before the system and browser rules.
      {"explorer.exe", "twitch clips", {"distracting", "entertainment"}},
      {"Explorer.EXE", "Downloads", {"neutral", "system"}},
      {"gnome-terminal", "bash", {"neutral", "system"}},
      {"firefox", "", {"neutral", "browsing"}},
      {"", "", {"neutral", "general"}},
      // Substrings, not words: "idea" in "ideas", "word" in "password".
      {"ideas.exe", "", {"productive", "development"}},
      {"keepassword", "", {"productive", "productivity"}},
      // Non-ASCII names are lower-cased with Unicode rules; the ASCII part still matches.
      {"ÄRGER-CODE.exe", "", {"productive", "development"}},
      // Full case mapping: "İ" becomes "i" plus a combining dot, so "VİM" is not "vim".
      {"VİM", "", {"neutral", "general"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_activity(c.app, c.title), c.expected) << c.app << " / " << c.title;
  }
}

struct SiteCase {
  const char* url;
  const char* title;
  Classification expected;
};

TEST(ClassifyActivity, BrowserWithAddressUsesSiteRules) {
  const SiteCase cases[] = {
      {"", "Anything", {"neutral", "browser-event"}},
      {"chrome://settings/privacy", "Settings", {"neutral", "browser-internal"}},
      {"ABOUT:blank", "", {"neutral", "browser-internal"}},
      {"https://WWW.REDDIT.COM/r/cpp", "", {"distracting", "social_media"}},
      {"https://github.com/news", "News", {"productive", "work_tools"}},
      {"https://docs.google.com/document/d/1", "", {"productive", "work_tools"}},
      {"https://developer.mozilla.org/en-US/docs/Web", "", {"productive", "learning"}},
      {"https://example.com/a", "Python Tutorial", {"productive", "learning"}},
      {"https://www.coursera.org/", "", {"productive", "learning"}},
      {"https://www.bbc.co.uk/", "", {"neutral", "news"}},
      {"https://example.com/", "Evening News", {"neutral", "news"}},
      {"https://en.wikipedia.org/wiki/Time", "", {"neutral", "news"}},
      {"https://www.amazon.de/cart", "", {"distracting", "shopping"}},
      {"https://example.com/", "Example", {"neutral", "browsing"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_activity("chrome.exe", c.title, c.url), c.expected) << c.url;
    EXPECT_EQ(classify_site(c.url, c.title), c.expected) << c.url;
  }
  // The application rules still come first.
  EXPECT_EQ(classify_activity("chrome.exe", "YouTube", "https://github.com/"),
            (Classification{"distracting", "entertainment"}));
  EXPECT_EQ(classify_activity("Code.exe", "", "https://reddit.com/"),
            (Classification{"productive", "development"}));
}

TEST(BrowserLists, NameAndProcessListsDiffer) {
  struct Case {
    const char* name;
    bool browser_name;
    bool browser_process;
  };
  const Case cases[] = {
      {"msedge.exe", true, true},         {"Microsoft Edge", true, true},
      {"MicrosoftEdge.exe", true, false}, {"knowledge-base", true, false},
      {"Google Chrome", true, true},      {"chromium-browser", true, true},
      {"firefox-esr", true, true},        {"Opera", true, true},
      {"notepad.exe", false, false},      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_browser_name(c.name), c.browser_name) << c.name;
    EXPECT_EQ(is_browser_process(c.name), c.browser_process) << c.name;
  }
}

TEST(ExtractDomain, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "unknown"},
      {"about:blank", "browser-internal"},
      {"about:", "browser-internal"},
      {"chrome://newtab/", "newtab"},
      {"chrome://settings/privacy", "settings"},
      {"chrome://", ""},
      {"about://x/y", "x"},
      // The internal prefixes are matched exactly; anything else goes to the parser.
      {"About:blank", "unknown"},
      {"chrome:/settings", "unknown"},
      {"example.com/path", "unknown"},
      {"https://WWW.Example.COM:8080/x?q", "www.example.com"},
      {"http://user:pw@host.example/", "host.example"},
      {"http://[::1]:3000/", "[::1]"},
      {"http://0x7f.1/", "127.0.0.1"},
      {"https://Bücher.de/", "xn--bcher-kva.de"},
      {"mailto:a@b.example", "unknown"},
      {"https://exa mple.com/", "unknown"},
      {"file:///C:/x.txt", "unknown"},
      {"foo://", "unknown"},
      {"foo://host.example/x", "host.example"},
      {"file://server/share", "server"},
  };
  for (const auto& [url, domain] : cases) EXPECT_EQ(extract_domain(url), domain) << url;
}

TEST(ToLower, FullUnicodeCaseMapping) {
  EXPECT_EQ(to_lower("Code.EXE"), "code.exe");
  EXPECT_EQ(to_lower("ÄÖÜ"), "äöü");
  EXPECT_EQ(to_lower("İ"), "i\u0307");
  EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(to_lower("a\xff"), "a\uFFFD");
}

}  // namespace
}  // namespace vl::activity::classify
