#include "assets/serve.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "assets/embedded.h"
#include "platform/console.h"
#include "testing/temp_dir.h"

namespace vl::assets {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPolicy =
    "default-src 'self'; font-src 'self' https://fonts.gstatic.com; script-src 'self' "
    "'unsafe-inline'; img-src 'self' data:;";

const std::vector<std::string> kHashes = {
    "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
    "'sha256-uIHzPETuAbl9SxkcdDsvI1zwCYLTTa/2mXRCvO/oSqM='",
};

PagePolicy policy() { return PagePolicy{kPolicy, kHashes}; }

std::optional<std::string> header(const Response& r, std::string_view name) {
  for (const auto& [key, value] : r.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// ---- the embedded front end, as the build made it ----

class EmbeddedAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (embedded_assets().entries().empty()) GTEST_SKIP() << "built without the front end";
    const char* dist = std::getenv("VL_UI_DIST");
    ASSERT_NE(dist, nullptr) << "VL_UI_DIST names the front end build";
    dist_ = dist;
  }

  std::string file(std::string_view key) const {
    return testing::TempDir::read(dist_ / std::string(key.substr(1)));
  }

  // The key of the first asset the entry page references with this attribute and extension.
  std::string referenced(std::string_view attribute, std::string_view extension) const {
    const std::string page = file("/index.html");
    const std::string opening = std::string(attribute) + "=\"/assets/";
    for (size_t at = page.find(opening); at != std::string::npos; at = page.find(opening, at + 1)) {
      size_t begin = at + attribute.size() + 2;
      std::string key = page.substr(begin, page.find('"', begin) - begin);
      if (key.ends_with(extension)) return key;
    }
    ADD_FAILURE() << "no " << extension << " in " << page;
    return {};
  }

  fs::path dist_;
};

TEST_F(EmbeddedAssets, HoldsEveryFileOfTheBuildByteForByte) {
  std::map<std::string, std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(dist_)) {
    if (entry.is_regular_file()) {
      built["/" + entry.path().lexically_relative(dist_).generic_string()] =
          testing::TempDir::read(entry.path());
    }
  }
  std::map<std::string, std::string> embedded;
  for (const Asset& asset : embedded_assets().entries()) {
    auto body = decompress(asset);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_LT(asset.data.size(), asset.size + 16) << asset.key;
    embedded[std::string(asset.key)] = *body;
  }
  EXPECT_EQ(embedded, built);
  EXPECT_TRUE(embedded.contains("/index.html"));
  EXPECT_TRUE(embedded.contains("/logo.svg"));
}

TEST_F(EmbeddedAssets, AnswersFilesAndGivesRoutesTheEntryPage) {
  const std::string entry = file("/index.html");
  const std::string script = referenced("src", ".js");
  const std::string style = referenced("href", ".css");

  struct Case {
    std::string path;
    std::string type;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/", "text/html", entry},
      {"", "text/html", entry},
      {"/index.html", "text/html", entry},
      {"index.html", "text/html", entry},
      {"/analytics", "text/html", entry},
      {"/signin?next=%2Fsettings", "text/html", entry},
      {"/assets/no-such-chunk.js", "text/html", entry},
      {script, "text/javascript", file(script)},
      {script + "?v=2", "text/javascript", file(script)},
      {style, "text/css", file(style)},
      {"/ui.svg", "image/svg+xml", file("/ui.svg")},
      {"/Logo-03.svg", "image/svg+xml", file("/Logo-03.svg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Response r = serve(embedded_assets(), c.path, policy());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_TRUE(r.body == c.body);
    EXPECT_EQ(header(r, "Content-Security-Policy").has_value(), c.type == "text/html");
  }
}

TEST_F(EmbeddedAssets, EntryPageCarriesThePolicyWithTheShellsScriptHashes) {
  Response r = serve(embedded_assets(), "/", policy());
  EXPECT_EQ(header(r, "Content-Security-Policy"),
            "default-src 'self'; font-src 'self' https://fonts.gstatic.com; script-src 'self' "
            "'unsafe-inline' 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=' "
            "'sha256-uIHzPETuAbl9SxkcdDsvI1zwCYLTTa/2mXRCvO/oSqM='; img-src 'self' data:;");
}

TEST_F(EmbeddedAssets, EntryPageIsTheApplicationsDocument) {
  const std::string page = serve(embedded_assets(), "/", policy()).body;
  for (std::string_view part : {
           R"(<html lang="en">)",
           R"(<meta charset="UTF-8" />)",
           R"(<link rel="icon" type="image/svg+xml" href="/logo.svg" />)",
           R"(content="width=device-width, initial-scale=1.0")",
           R"(href="https://fonts.googleapis.com/css2?family=Inter:wght@100..900)",
           "<title>Vantrell</title>",
           R"(<body class="font-sans">)",
           R"(<div id="root"></div>)",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  EXPECT_NE(page.find(R"(<script type="module" crossorigin src="/assets/index-)"),
            std::string::npos);
  EXPECT_NE(page.find(R"(<link rel="stylesheet" crossorigin href="/assets/index-)"),
            std::string::npos);

  // The policy element lists its directives in this order, each ended by ";".
  const std::string marker = R"(http-equiv="Content-Security-Policy")";
  size_t at = page.find(marker);
  ASSERT_NE(at, std::string::npos);
  size_t begin = page.find("content=\"", at) + 9;
  std::string csp = page.substr(begin, page.find('"', begin) - begin);
  std::vector<std::string> names;
  std::istringstream directives(csp);
  for (std::string directive; std::getline(directives, directive, ';');) {
    std::istringstream words(directive);
    std::string name;
    if (words >> name) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "connect-src", "font-src", "style-src",
                                             "script-src", "img-src", "media-src"}));
  EXPECT_EQ(csp.back(), ';');
  for (std::string_view port :
       {"http://localhost:5000 ", "http://localhost:5001 ", "http://localhost:8787 "}) {
    EXPECT_NE(csp.find(port), std::string::npos) << port;
  }
}

// ---- the serving rules, on small tables of our own ----

std::string brotli(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Keeps the compressed blocks alive for the entries that point into them.
struct Table {
  Table(std::initializer_list<std::pair<std::string, std::string>> list) {
    std::vector<std::pair<std::string, std::string>> files(list);
    std::sort(files.begin(), files.end());
    for (auto& [key, text] : files) {
      keys.push_back(key);
      blocks.push_back(brotli(text));
      sizes.push_back(text.size());
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      entries.push_back(
          Asset{keys[i],
                {reinterpret_cast<const unsigned char*>(blocks[i].data()), blocks[i].size()},
                sizes[i]});
    }
  }
  AssetMap map() const { return AssetMap{entries}; }
  Asset& at(std::string_view key) {
    return *std::find_if(entries.begin(), entries.end(),
                         [&](const Asset& a) { return a.key == key; });
  }

  std::vector<std::string> keys, blocks;
  std::vector<size_t> sizes;
  std::vector<Asset> entries;
};

TEST(ServeAssets, TriesTheKeyThenHtmlThenFolderIndexThenTheEntryPage) {
  Table table{
      {"/index.html", "entry"},     {"/about.html", "about"}, {"/about/index.html", "about folder"},
      {"/docs/index.html", "docs"}, {"/docs.json", "{}"},     {"/app.js", "js"}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/about", "about"},        {"/about.html", "about"}, {"/about/", "about folder"},
      {"/docs", "docs"},          {"/docs/", "docs"},       {"/docs/index.html", "docs"},
      {"/docs.json", "{}"},       {"/app.js", "js"},        {"/app", "entry"},
      {"/nothing/here", "entry"}, {"/", "entry"},           {"", "entry"},
  };
  for (const auto& [path, body] : cases) {
    EXPECT_EQ(serve(table.map(), path, policy()).body, body) << path;
  }
  EXPECT_EQ(table.map().find("/about"), nullptr);
  EXPECT_EQ(table.map().find("/ABOUT.html"), nullptr);
}

TEST(ServeAssets, WithoutAnEntryPageAMissingPathIsNotFound) {
  Table table{{"/app.js", "js"}};
  Response r = serve(table.map(), "/analytics", policy());
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.headers.empty());
  EXPECT_EQ(serve(AssetMap{}, "/", policy()).status, 404);
  EXPECT_EQ(serve(table.map(), "/app.js", policy()).status, 200);
}

TEST(ServeAssets, ACorruptStreamFailsOnlyThatRequest) {
  Table table{{"/index.html", "<html>entry</html>"},
              {"/bad.js", "console.log('never served whole')"},
              {"/short.css", "body { color: red }"},
              {"/size.svg", "<svg/>"}};
  table.at("/bad.js").data = table.at("/bad.js").data.first(table.at("/bad.js").data.size() / 2);
  table.at("/size.svg").size += 1;  // the stream ends before the recorded size
  std::string garbage = "not brotli at all";
  table.at("/short.css").data = {reinterpret_cast<const unsigned char*>(garbage.data()),
                                 garbage.size()};

  console::Capture capture;
  for (std::string_view path : {"/bad.js", "/short.css", "/size.svg"}) {
    Response r = serve(table.map(), path, policy());
    EXPECT_EQ(r.status, 500) << path;
    EXPECT_TRUE(r.headers.empty());
  }
  EXPECT_TRUE(capture.contains("❌ Assets: corrupt Brotli stream in /bad.js"));
  EXPECT_EQ(serve(table.map(), "/", policy()).body, "<html>entry</html>");
}

TEST(ServeAssets, AddsTheHashesToTheScriptDirectiveOnly) {
  const std::vector<std::string> one = {"'sha256-A'"};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"default-src 'self'; script-src 'self'; img-src data:;",
       "default-src 'self'; script-src 'self' 'sha256-A'; img-src data:;"},
      {"script-src 'self' 'unsafe-inline';", "script-src 'self' 'unsafe-inline' 'sha256-A';"},
      {"default-src 'self'; script-src 'self'", "default-src 'self'; script-src 'self' 'sha256-A'"},
      {"script-src-elem 'self'; script-src 'self';",
       "script-src-elem 'self'; script-src 'self' 'sha256-A';"},
      {"default-src 'self';", "default-src 'self';"},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(policy_with_script_hashes(before, one), after) << before;
  }
  EXPECT_EQ(policy_with_script_hashes(kPolicy, {}), kPolicy);
}

TEST(ServeAssets, ContentTypeFollowsTheExtension) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/index.html", "text/html"},         {"/assets/index-x1.js", "text/javascript"},
      {"/assets/index-x1.css", "text/css"}, {"/logo.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},           {"/data.bin", "application/octet-stream"},
      {"/svg", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace vl::assets
