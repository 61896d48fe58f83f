#pragma once

// Records and their JSON forms.
//
// A record is a plain struct declared once, next to the struct, as an ordered list of
// fields; writers, readers and the row reader all follow from that one list:
//
//   struct OldItem {
//     std::string file_path;
//     std::string file_type;
//     std::optional<OldMeta> metadata;
//   };
//   constexpr auto json_fields(json::Tag<OldItem>) {
//     using R = OldItem;
//     return json::record("OldItem",                             // "struct OldItem"
//                         json::field("file_path", &R::file_path),
//                         json::field("file_type", &R::file_type).fallback(""),
//                         json::field("metadata", &R::metadata));
//   }
//
// The function lives in the struct's own namespace (it is found by argument-dependent
// lookup) and must be constexpr. Field options, chained after json::field(key, &R::member):
//   .alias("snake_key")  a second key accepted when reading; writers use the first key
//   .fallback(value)     the value a reader gives when the input leaves the field out
//   .size_count()        an unsigned 64-bit field whose error texts say "usize"
//   .column("name")      the row column, when it differs from the key
// A std::optional member is optional: absent is written as null, and null or a missing key
// reads as absent. Checked at compile time: keys and aliases are unique and need no escapes,
// no member is named twice, and every member of the struct has its field.
//
// Value kinds: std::string, bool, std::int64_t, std::uint64_t, std::int32_t, std::uint32_t,
// double, std::optional<X>, std::vector<X>, std::pair<X, Y> (written only), a nested
// record, a map (std::map / std::unordered_map) from std::string to X (integer keys are
// written as decimal text, never read), an enumeration with json_cases (read only), and
// json::Value (written as held). Enumerations are declared like records:
//
//   enum class AuthMethod { BearerToken, Cookie };
//   constexpr auto json_cases(json::Tag<AuthMethod>) {
//     return json::cases(json::Case{"BearerToken", AuthMethod::BearerToken},
//                        json::Case{"Cookie", AuthMethod::Cookie});
//   }
//
// Operations (T is a record or any value kind above):
//   write_json(r) / write_json_pretty(r) / append_json(out, r)   never fail
//   to_json_value(r)                                              never fails
//   read_json_text<T>(text)   -> Result<T, JsonError>, errors with " at line {} column {}"
//   read_json_value<T>(value) -> Result<T, JsonError>, errors without a position
//   read_row<R>(stmt)         -> in json/row.h

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/text.h"
#include "json/value.h"

namespace vl::json {

template <typename T>
struct Tag {};

struct NoDefault {};

template <typename R, typename M, typename D = NoDefault>
struct Field {
  using record_type = R;
  using member_type = M;
  static constexpr bool has_default = !std::is_same_v<D, NoDefault>;

  std::string_view key;
  M R::*member;
  std::string_view alias_key{};
  std::string_view column_name{};
  bool size = false;
  D default_value{};

  constexpr Field alias(std::string_view a) const {
    Field f = *this;
    f.alias_key = a;
    return f;
  }
  constexpr Field column(std::string_view c) const {
    Field f = *this;
    f.column_name = c;
    return f;
  }
  constexpr Field size_count() const {
    static_assert(
        std::is_same_v<std::remove_cvref_t<decltype(unwrap_optional(M{}))>, std::uint64_t>,
        "size_count() is for unsigned 64-bit fields");
    Field f = *this;
    f.size = true;
    return f;
  }
  template <typename V>
  constexpr Field<R, M, V> fallback(V v) const {
    static_assert(std::is_constructible_v<M, V>, "the fallback must make a value of the field");
    return {key, member, alias_key, column_name, size, v};
  }
  constexpr std::string_view column_key() const { return column_name.empty() ? key : column_name; }

 private:
  template <typename X>
  static X unwrap_optional(std::optional<X>);
  template <typename X>
  static X unwrap_optional(X);
};

template <typename R, typename M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return {key, member};
}

template <typename R, typename... F>
struct RecordDecl {
  std::string_view name;
  std::tuple<F...> fields;
  static constexpr std::size_t size = sizeof...(F);
};

template <typename First, typename... F>
constexpr auto record(std::string_view name, First first, F... rest) {
  using R = typename First::record_type;
  static_assert((std::is_same_v<R, typename F::record_type> && ...),
                "every field must belong to the same record");
  return RecordDecl<R, First, F...>{name, {first, rest...}};
}

template <typename E>
struct Case {
  std::string_view name;
  E value;
};
template <typename E>
Case(std::string_view, E) -> Case<E>;

template <typename E, typename... More>
constexpr auto cases(Case<E> first, More... more) {
  return std::array<Case<E>, 1 + sizeof...(More)>{first, more...};
}

template <typename T>
concept Record = requires {
  json_fields(Tag<T>{});
};
template <typename T>
concept Enumeration = requires {
  json_cases(Tag<T>{});
};

namespace detail {

template <typename T>
inline constexpr bool always_false = false;

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct unwrap_optional {
  using type = T;
};
template <typename T>
struct unwrap_optional<std::optional<T>> {
  using type = T;
};
template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct is_pair : std::false_type {};
template <typename A, typename B>
struct is_pair<std::pair<A, B>> : std::true_type {};
template <typename T>
struct is_map : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};
template <typename K, typename V, typename H, typename Q, typename A>
struct is_map<std::unordered_map<K, V, H, Q, A>> : std::true_type {};

template <typename T>
constexpr bool is_integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <typename I>
constexpr std::string_view type_word(bool size) {
  if constexpr (std::is_signed_v<I>) {
    if constexpr (sizeof(I) == 8) return "i64";
    if constexpr (sizeof(I) == 4) return "i32";
    if constexpr (sizeof(I) == 2) return "i16";
    return "i8";
  } else {
    if constexpr (sizeof(I) == 8) return size ? "usize" : "u64";
    if constexpr (sizeof(I) == 4) return "u32";
    if constexpr (sizeof(I) == 2) return "u16";
    return "u8";
  }
}

template <typename R>
inline constexpr auto decl = json_fields(Tag<R>{});

template <typename F, typename G>
constexpr bool same_member(const F& f, const G& g) {
  if constexpr (std::is_same_v<typename F::member_type, typename G::member_type>)
    return f.member == g.member;
  else
    return false;
}

constexpr bool plain_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// Keys and aliases are unique, non-empty and need no escapes; no member is named twice.
template <typename R>
constexpr bool valid_declaration() {
  constexpr auto& d = decl<R>;
  std::array<std::string_view, 2 * d.size> names{};
  std::size_t n = 0;
  bool ok = !d.name.empty();
  std::apply(
      [&](const auto&... f) {
        ((ok = ok && plain_key(f.key) && (f.alias_key.empty() || plain_key(f.alias_key)),
          names[n++] = f.key, f.alias_key.empty() ? void() : void(names[n++] = f.alias_key)),
         ...);
      },
      d.fields);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (names[i] == names[j]) ok = false;
  std::size_t same = 0;
  std::apply(
      [&](const auto&... a) {
        (
            [&](const auto& x) {
              std::apply([&](const auto&... b) { ((same += same_member(x, b) ? 1 : 0), ...); },
                         d.fields);
            }(a),
            ...);
      },
      d.fields);
  return ok && same == d.size;
}

// Counts the members of an aggregate: the most initialisers it takes, each one able to
// become any member's type. Only named in unevaluated checks, so it has no body.
struct AnyMember {
  template <typename T>
  operator T&() const&& noexcept;
};
template <typename T, std::size_t... I>
constexpr bool takes_initialisers(std::index_sequence<I...>) {
  return requires { T{(void(I), AnyMember{})...}; };
}
template <typename T, std::size_t N = 0>
constexpr std::size_t member_count() {
  if constexpr (takes_initialisers<T>(std::make_index_sequence<N + 1>{}))
    return member_count<T, N + 1>();
  else
    return N;
}

// A plain struct (an aggregate) must have a field for each of its members.
template <typename R>
constexpr bool names_every_member() {
  if constexpr (std::is_aggregate_v<R>)
    return member_count<R>() == decltype(decl<R>)::size;
  else
    return true;
}

#define VL_JSON_CHECK_DECLARATION(R)                                                       \
  static_assert(::vl::json::detail::valid_declaration<R>(),                                \
                "record declaration: keys and aliases must be unique, non-empty and need " \
                "no escapes, and each field must name its own member");                    \
  static_assert(::vl::json::detail::names_every_member<R>(),                               \
                "record declaration: the struct has a member that no field names")

template <typename R>
const std::string& phrase() {
  static const std::string text = fmt::format("struct {}", decl<R>.name);
  return text;
}

template <typename R>
const std::string& length_phrase() {
  static const std::string text = fmt::format("struct {} with {} element{}", decl<R>.name,
                                              decl<R>.size, decl<R>.size == 1 ? "" : "s");
  return text;
}

template <typename E>
const std::string& variant_list() {
  static const std::string text = [] {
    constexpr auto cs = json_cases(Tag<E>{});
    std::string s = cs.size() > 2 ? "one of " : "";
    for (std::size_t i = 0; i < cs.size(); ++i) {
      if (i > 0) s += cs.size() == 2 ? " or " : ", ";
      s += fmt::format("`{}`", cs[i].name);
    }
    return s;
  }();
  return text;
}

// ---- reading from text ----

template <typename T>
bool read(Scanner& s, T& out, bool size = false);

template <typename R, std::size_t I>
bool read_field(Scanner& s, R& out) {
  constexpr auto& f = std::get<I>(decl<R>.fields);
  return read(s, out.*(f.member), f.size);
}

// A field the input left out: its default, or absent when optional; false when neither.
template <typename R, std::size_t I>
bool fill_missing(R& out) {
  constexpr auto& f = std::get<I>(decl<R>.fields);
  using M = typename std::remove_cvref_t<decltype(f)>::member_type;
  if constexpr (std::remove_cvref_t<decltype(f)>::has_default) {
    out.*(f.member) = M(f.default_value);
    return true;
  } else if constexpr (is_optional<M>::value) {
    (out.*(f.member)).reset();
    return true;
  } else {
    return false;
  }
}

template <typename R, std::size_t I>
bool fill_default(R& out) {
  constexpr auto& f = std::get<I>(decl<R>.fields);
  using F = std::remove_cvref_t<decltype(f)>;
  if constexpr (F::has_default) {
    out.*(f.member) = typename F::member_type(f.default_value);
    return true;
  } else {
    return false;
  }
}

template <typename R>
struct Table {
  static constexpr std::size_t N = decltype(decl<R>)::size;
  using Reader = bool (*)(Scanner&, R&);
  using Filler = bool (*)(R&);

  template <std::size_t... I>
  static constexpr auto make(std::index_sequence<I...>) {
    struct T {
      std::array<std::string_view, N> keys;
      std::array<std::string_view, N> aliases;
      std::array<Reader, N> readers;
      std::array<Filler, N> missing;
      std::array<Filler, N> defaults;
    };
    return T{{std::get<I>(decl<R>.fields).key...},
             {std::get<I>(decl<R>.fields).alias_key...},
             {&read_field<R, I>...},
             {&fill_missing<R, I>...},
             {&fill_default<R, I>...}};
  }
  static constexpr auto t = make(std::make_index_sequence<N>{});

  static int find(std::string_view key, std::size_t hint) {
    // The scanner hands back the expected key itself when the input spelled it plainly.
    if (hint < N && (key.data() == t.keys[hint].data() || t.keys[hint] == key))
      return static_cast<int>(hint);
    for (std::size_t i = 0; i < N; ++i) {
      if (t.keys[i] == key || (!t.aliases[i].empty() && t.aliases[i] == key))
        return static_cast<int>(i);
    }
    return -1;
  }
};

// The compact text before the value of member K: `"key":`, after a comma unless K is first.
template <typename R, std::size_t K>
struct KeyToken {
  static constexpr std::string_view key = std::get<K>(decl<R>.fields).key;
  static constexpr std::size_t size = key.size() + (K == 0 ? 3 : 4);
  static constexpr auto text = [] {
    std::array<char, size> t{};
    std::size_t n = 0;
    if (K != 0) t[n++] = ',';
    t[n++] = '"';
    for (char c : key) t[n++] = c;
    t[n++] = '"';
    t[n++] = ':';
    return t;
  }();
};

// Reads the members that come in declared order under their plain keys, as the writers lay
// them out, and stops at the first one that does not; returns how many, or -1 on a fault.
template <typename R, std::size_t... I>
int read_in_order(Scanner& s, R& out, std::index_sequence<I...>) {
  int count = 0;
  bool fault = false;
  auto next = [&]<std::size_t K>() {
    using T = KeyToken<R, K>;
    if (!s.take_token(T::text) && !s.take_key(K == 0, T::key)) return false;
    fault = !read_field<R, K>(s, out);
    count += fault ? 0 : 1;
    return !fault;
  };
  (next.template operator()<I>() && ...);
  return fault ? -1 : count;
}

template <typename R>
bool read_object(Scanner& s, R& out) {
  using Tb = Table<R>;
  if (!s.enter()) return false;
  int in_order = read_in_order(s, out, std::make_index_sequence<Tb::N>{});
  if (in_order < 0) return false;
  std::array<bool, Tb::N> seen{};
  std::fill_n(seen.begin(), in_order, true);
  std::size_t hint = static_cast<std::size_t>(in_order);
  std::string_view key;
  for (bool first = in_order == 0;; first = false) {
    int more = s.next_key(first, key, hint < Tb::N ? Tb::t.keys[hint] : std::string_view{});
    if (more < 0) return false;
    if (more == 0) break;
    int i = Tb::find(key, hint);
    if (i < 0) {
      if (!s.skip_value()) return false;
      continue;
    }
    if (seen[i]) return s.fail_back(fmt::format("duplicate field `{}`", Tb::t.keys[i]));
    seen[i] = true;
    hint = static_cast<std::size_t>(i) + 1;
    if (!Tb::t.readers[i](s, out)) return false;
  }
  for (std::size_t i = 0; i < Tb::N; ++i) {
    if (!seen[i] && !Tb::t.missing[i](out))
      return s.fail_back(fmt::format("missing field `{}`", Tb::t.keys[i]));
  }
  return true;
}

template <typename R>
bool read_array_shape(Scanner& s, R& out) {
  using Tb = Table<R>;
  if (!s.enter()) return false;
  bool ended = false;
  for (std::size_t i = 0; i < Tb::N; ++i) {
    if (!ended) {
      int more = s.next_element(i == 0);
      if (more < 0) return false;
      ended = more == 0;
    }
    if (ended) {
      if (!Tb::t.defaults[i](out))
        return s.fail_back(fmt::format("invalid length {}, expected {}", i, length_phrase<R>()));
      continue;
    }
    if (!Tb::t.readers[i](s, out)) return false;
  }
  return ended || s.end_record_array(Tb::N);
}

template <typename R>
bool read_record(Scanner& s, R& out) {
  VL_JSON_CHECK_DECLARATION(R);
  int c = s.peek();
  if (c == '{') return read_object(s, out);
  if (c == '[') return read_array_shape(s, out);
  return s.fail_found(phrase<R>());
}

template <typename E>
bool read_enum(Scanner& s, E& out) {
  constexpr auto cs = json_cases(Tag<E>{});
  auto match = [&](std::string_view name) {
    for (const auto& c : cs) {
      if (c.name == name) {
        out = c.value;
        return true;
      }
    }
    return s.fail_back(fmt::format("unknown variant `{}`, expected {}", name, variant_list<E>()));
  };
  int c = s.peek();
  if (c == '"') {
    std::string_view name;
    return s.scan_string(name) && match(name);
  }
  if (c != '{') return s.fail_found("string or map");
  if (!s.enter()) return false;
  // The object must hold exactly one member before its name or value counts: pass over the
  // first value to see whether another member follows, then come back to it.
  std::string_view key;
  int more = s.next_key(true, key);
  if (more < 0) return false;
  if (more == 0) return s.fail_back("invalid value: map, expected map with a single key");
  std::string name(key);  // the key lives in the scanner's scratch until the next scan
  auto value_at = s.mark();
  if (!s.skip_value()) return false;
  more = s.next_key(false, key);
  if (more < 0) return false;
  if (more > 0) return s.fail_back("invalid value: map, expected map with a single key");
  auto after = s.mark();
  s.rewind(value_at);
  if (!match(name)) return false;
  if (s.peek() != 'n') return s.fail_found("unit");
  if (!s.read_null()) return false;
  s.rewind(after);
  return true;
}

// A list of records is mostly alike: room for the rest at the first one's length, with half
// again as much for shorter ones, so the records are not moved as the list grows. Never more
// than twice the text's own size.
template <typename V>
void reserve_like_first(V& list, std::size_t first_length, std::size_t remaining) {
  if (first_length == 0) return;
  std::size_t guess = remaining / first_length * 3 / 2 + 1;
  std::size_t bound = 2 * remaining / sizeof(typename V::value_type) + 1;
  list.reserve(1 + std::min(guess, bound));
}

template <typename T>
bool read(Scanner& s, T& out, bool size) {
  if constexpr (std::is_same_v<T, std::string>) {
    return s.read_text(out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return s.read_bool(out);
  } else if constexpr (is_integer<T> && std::is_signed_v<T>) {
    std::int64_t v = 0;
    if (!s.read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                       type_word<T>(size)))
      return false;
    out = static_cast<T>(v);
    return true;
  } else if constexpr (is_integer<T>) {
    std::uint64_t v = 0;
    if (!s.read_unsigned(v, std::numeric_limits<T>::max(), type_word<T>(size))) return false;
    out = static_cast<T>(v);
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    return s.read_real(out);
  } else if constexpr (is_optional<T>::value) {
    if (s.peek() == 'n') {
      out.reset();
      return s.read_null();
    }
    out.emplace();
    return read(s, *out, size);
  } else if constexpr (is_vector<T>::value) {
    if (!s.begin_array("a sequence")) return false;
    out.clear();
    for (bool first = true;; first = false) {
      int more = s.next_element(first);
      if (more <= 0) return more == 0;
      if constexpr (std::is_same_v<typename T::value_type, bool>) {
        bool element = false;
        if (!read(s, element, size)) return false;
        out.push_back(element);
      } else {
        std::size_t start = s.offset();
        if (!read(s, out.emplace_back(), size)) return false;
        if constexpr (Record<typename T::value_type>) {
          if (first) reserve_like_first(out, s.offset() - start, s.remaining());
        }
      }
    }
  } else if constexpr (is_map<T>::value) {
    static_assert(std::is_same_v<typename T::key_type, std::string>,
                  "only maps with text keys are read");
    if (!s.begin_object("a map")) return false;
    out.clear();
    std::string_view key;
    for (bool first = true;; first = false) {
      int more = s.next_key(first, key);
      if (more <= 0) return more == 0;
      std::string k(key);
      typename T::mapped_type v{};
      if (!read(s, v, size)) return false;
      out.insert_or_assign(std::move(k), std::move(v));
    }
  } else if constexpr (std::is_same_v<T, Value>) {
    return scan_value(s, out);
  } else if constexpr (Enumeration<T>) {
    return read_enum(s, out);
  } else if constexpr (Record<T>) {
    return read_record(s, out);
  } else {
    static_assert(always_false<T>, "this type has no JSON reader");
  }
}

// ---- writing ----

template <typename T>
void write(Writer& w, const T& v);

template <typename R>
void write_record(Writer& w, const R& r) {
  VL_JSON_CHECK_DECLARATION(R);
  w.begin_object();
  std::apply([&](const auto&... f) { ((w.key(f.key), write(w, r.*(f.member))), ...); },
             decl<R>.fields);
  w.end_object();
}

template <typename T>
void write(Writer& w, const T& v) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (is_integer<T> && std::is_signed_v<T>) {
    w.integer(static_cast<std::int64_t>(v));
  } else if constexpr (is_integer<T>) {
    w.integer(static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    w.real(static_cast<double>(v));
  } else if constexpr (is_optional<T>::value) {
    if (v)
      write(w, *v);
    else
      w.null();
  } else if constexpr (is_vector<T>::value) {
    w.begin_array();
    for (const auto& e : v) {
      w.element();
      write(w, e);
    }
    w.end_array();
  } else if constexpr (is_pair<T>::value) {
    w.begin_array();
    w.element();
    write(w, v.first);
    w.element();
    write(w, v.second);
    w.end_array();
  } else if constexpr (is_map<T>::value) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      if constexpr (is_integer<typename T::key_type>) {
        std::string key;
        append_integer(key, k);
        w.key(key);
      } else {
        w.key(k);
      }
      write(w, e);
    }
    w.end_object();
  } else if constexpr (std::is_same_v<T, Value>) {
    write_value(w, v);
  } else if constexpr (Record<T>) {
    write_record(w, v);
  } else {
    static_assert(always_false<T>, "this type has no JSON writer");
  }
}

// ---- generic value ----

template <typename T>
Value to_value(const T& v) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Value(std::string_view(v));
  } else if constexpr (std::is_same_v<T, bool> || is_integer<T>) {
    return Value(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(v) ? Value(static_cast<double>(v)) : Value();
  } else if constexpr (is_optional<T>::value) {
    return v ? to_value(*v) : Value();
  } else if constexpr (is_vector<T>::value) {
    Value::Array a;
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(to_value(e));
    return a;
  } else if constexpr (is_pair<T>::value) {
    return Value::Array{to_value(v.first), to_value(v.second)};
  } else if constexpr (is_map<T>::value) {
    Value::Object o;
    for (const auto& [k, e] : v) {
      if constexpr (is_integer<typename T::key_type>) {
        std::string key;
        append_integer(key, k);
        o.insert_or_assign(std::move(key), to_value(e));
      } else {
        o.insert_or_assign(std::string(k), to_value(e));
      }
    }
    return o;
  } else if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (Record<T>) {
    VL_JSON_CHECK_DECLARATION(T);
    Value::Object o;
    std::apply(
        [&](const auto&... f) {
          (o.insert_or_assign(std::string(f.key), to_value(v.*(f.member))), ...);
        },
        decl<T>.fields);
    return o;
  } else {
    static_assert(always_false<T>, "this type has no JSON value form");
  }
}

}  // namespace detail

template <typename T>
void append_json(std::string& out, const T& v) {
  Writer w(out, false);
  detail::write(w, v);
}

template <typename T>
std::string write_json(const T& v) {
  std::string out;
  append_json(out, v);
  return out;
}

template <typename T>
std::string write_json_pretty(const T& v) {
  std::string out;
  Writer w(out, true);
  detail::write(w, v);
  return out;
}

template <typename T>
Value to_json_value(const T& v) {
  return detail::to_value(v);
}

template <typename T>
Result<T, JsonError> read_json_text(std::string_view text) {
  Scanner s(text);
  Result<T, JsonError> out{T{}};  // read in place: a record is never moved whole
  if (!detail::read(s, *out) || !s.finish()) return Err{s.take_error()};
  return out;
}

// The value is read as its compact text would be, so both inputs meet the same rules; the
// messages carry no position.
template <typename T>
Result<T, JsonError> read_json_value(const Value& value) {
  std::string text = dump(value);
  Scanner s(text, true);
  Result<T, JsonError> out{T{}};
  if (!detail::read(s, *out) || !s.finish()) return Err{JsonError{s.take_error().message}};
  return out;
}

}  // namespace vl::json
