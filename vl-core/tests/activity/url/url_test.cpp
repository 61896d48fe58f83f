#include "activity/url/url.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vl::activity::url {
namespace {

std::string unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    char next = field[++i];
    if (next == 't') {
      out += '\t';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 'x') {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(unescape(line.substr(start, tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// urls.tsv holds what Node's URL parser makes of a few hundred addresses; see
// make_fixtures.js beside it.
TEST(UrlParse, AgreesWithReferenceTable) {
  const char* dir = std::getenv("VL_TEST_DATA");
  ASSERT_NE(dir, nullptr);
  std::ifstream file(std::string(dir) + "/urls.tsv");
  ASSERT_TRUE(file.is_open());

  int rows = 0;
  std::string line;
  while (std::getline(file, line)) {
    auto f = split_tabs(line);
    ASSERT_EQ(f.size(), 7u) << line;
    ++rows;
    const std::string& input = f[0];
    SCOPED_TRACE("input: " + line.substr(0, line.find('\t')));
    auto parsed = parse(input);
    if (f[1] == "fail") {
      EXPECT_FALSE(parsed.ok()) << "host " << parsed->host.value_or("<none>") << " path "
                                << parsed->path;
      continue;
    }
    if (!parsed.ok()) {
      ADD_FAILURE() << parsed.error();
      continue;
    }
    EXPECT_EQ(parsed->scheme, f[2]);
    EXPECT_EQ(parsed->host.has_value(), f[3] == "1");
    EXPECT_EQ(parsed->host.value_or(""), f[4]);
    EXPECT_EQ(parsed->port ? std::to_string(*parsed->port) : "", f[5]);
    EXPECT_EQ(parsed->path, f[6]);
  }
  EXPECT_GT(rows, 300);
}

// Byte strings that are not UTF-8 cannot be put to the reference parser.
TEST(UrlParse, InvalidUtf8) {
  EXPECT_FALSE(parse("http://\xff.com/").ok());
  EXPECT_FALSE(parse("http://%ff.com/").ok());
  EXPECT_FALSE(parse("http://a\xc3/").ok());

  auto path = parse("http://a/\xff\xc3");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path->path, "/%FF%C3");

  auto opaque = parse("foo://\xff/x");
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(opaque->host, "%FF");
}

// Where Node's parser (v20) strays from the URL Standard, these follow the standard; the
// rows are left out of urls.tsv.
TEST(UrlParse, WhereNodeDiffers) {
  // A ".." at the end of a path leaves the root segment; Node drops it for other schemes.
  for (const char* input : {"foo:/..", "foo://h/..", "foo:/%2e%2e"}) {
    auto parsed = parse(input);
    ASSERT_TRUE(parsed.ok()) << input;
    EXPECT_EQ(parsed->path, "/") << input;
  }
  // Right-to-left labels must begin with a right-to-left letter; Node does not check it.
  for (const char* input :
       {"http://1\u0627.com/", "http://a\u0627.com/", "http://\u0661\u0662\u0663.com/"}) {
    EXPECT_FALSE(parse(input).ok()) << input;
  }
  // A punycode label must decode to something beyond plain ASCII; Node takes these.
  for (const char* input : {"http://xn--a-/", "http://xn--xn--/", "http://xn--0x7f-.com/"}) {
    EXPECT_FALSE(parse(input).ok()) << input;
  }
}

TEST(UrlParse, FailureSaysWhy) {
  auto parsed = parse("example.com");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "missing scheme");
  EXPECT_EQ(parse("http://a:70000/").error(), "port out of range");
}

}  // namespace
}  // namespace vl::activity::url
