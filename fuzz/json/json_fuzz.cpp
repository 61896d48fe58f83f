// Feeds arbitrary bytes to the generic parser and to the reader of a nested record, and
// checks that whatever reads is written back into text that reads back equal.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace fuzz {

using namespace vl;

struct Leaf {
  std::int32_t id = 0;
  std::optional<std::string> name;
  std::vector<double> values;
  friend bool operator==(const Leaf&, const Leaf&) = default;
};
constexpr auto json_fields(json::Tag<Leaf>) {
  using R = Leaf;
  return json::record("Leaf", json::field("id", &R::id), json::field("name", &R::name),
                      json::field("values", &R::values));
}

enum class Kind { A, B };
constexpr auto json_cases(json::Tag<Kind>) {
  return json::cases(json::Case{"A", Kind::A}, json::Case{"B", Kind::B});
}

struct Tree {
  std::string text;
  std::int64_t i64 = 0;
  std::uint64_t size = 0;
  std::uint32_t u32 = 0;
  bool flag = false;
  std::optional<std::uint64_t> maybe;
  std::vector<std::string> tags;
  std::optional<Leaf> leaf;
  std::vector<Leaf> leaves;
  std::map<std::string, Leaf> by_name;
  json::Value any;
  bool recovered = false;
  friend bool operator==(const Tree&, const Tree&) = default;
};
constexpr auto json_fields(json::Tag<Tree>) {
  using R = Tree;
  return json::record("Tree", json::field("text", &R::text), json::field("i64", &R::i64),
                      json::field("size", &R::size).size_count().alias("size_count"),
                      json::field("u32", &R::u32), json::field("flag", &R::flag),
                      json::field("maybe", &R::maybe), json::field("tags", &R::tags),
                      json::field("leaf", &R::leaf), json::field("leaves", &R::leaves),
                      json::field("by_name", &R::by_name), json::field("any", &R::any),
                      json::field("recovered", &R::recovered).fallback(false));
}

struct WithKind {
  Kind kind = Kind::A;
  std::optional<Kind> other;
};
constexpr auto json_fields(json::Tag<WithKind>) {
  using R = WithKind;
  return json::record("WithKind", json::field("kind", &R::kind), json::field("other", &R::other));
}

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void check_value(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return;
  for (const std::string& written : {json::dump(*value), json::dump_pretty(*value)}) {
    auto again = json::parse(written);
    if (!again) fail("written value does not parse", again.error().text());
    if (!(*again == *value)) fail("written value reads back different", written);
  }
}

void check_tree(std::string_view text) {
  auto tree = json::read_json_text<Tree>(text);
  auto value = json::parse(text);
  if (tree && value) {
    auto from_value = json::read_json_value<Tree>(*value);
    if (!from_value) fail("text reads but its value does not", from_value.error().text());
    if (!(*from_value == *tree)) fail("text and value read differently", text);
  }
  if (!tree) return;
  for (const std::string& written : {json::write_json(*tree), json::write_json_pretty(*tree)}) {
    auto again = json::read_json_text<Tree>(written);
    if (!again) fail("written record does not read", again.error().text());
    if (!(*again == *tree)) fail("written record reads back different", written);
  }
  auto from_value = json::read_json_value<Tree>(json::to_json_value(*tree));
  if (!from_value || !(*from_value == *tree)) fail("record value reads back different", text);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_value(text);
  fuzz::check_tree(text);
  (void)vl::json::read_json_text<fuzz::WithKind>(text);
  return 0;
}
