#include "activity/url/url.h"

#include <fmt/format.h>
#include <unicode/uidna.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace vl::activity::url {
namespace {

using Bytes = std::string_view;

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string lower_ascii(Bytes s) {
  std::string out(s);
  for (char& c : out) c = to_lower_ascii(c);
  return out;
}

bool iequals_ascii(Bytes a, Bytes b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower_ascii(a[i]) != to_lower_ascii(b[i])) return false;
  }
  return true;
}

// Percent-encode sets, as predicates over one byte.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_path_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
         c == '?' || c == '`' || c == '{' || c == '}';
}

void append_encoded(std::string& out, unsigned char c, bool (*in_set)(unsigned char)) {
  if (in_set(c)) {
    out += fmt::format("%{:02X}", c);
  } else {
    out += static_cast<char>(c);
  }
}

std::string percent_decode(Bytes s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<Bytes> split(Bytes s, char sep) {
  std::vector<Bytes> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = s.find(sep, start);
    if (pos == Bytes::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

// ---- IPv4 ----

constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;

// A number of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x" prefix); values
// beyond 32 bits saturate, which every caller rejects.
std::optional<std::uint64_t> parse_ipv4_number(Bytes s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (unsigned char c : s) {
    int digit = -1;
    if (radix == 16 && is_hex(c)) digit = hex_value(c);
    if (radix == 10 && is_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    if (value > kTooLarge) value = kTooLarge;
  }
  return value;
}

bool ends_in_a_number(Bytes domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  Bytes last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (unsigned char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(Bytes domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Err{"IPv4 address with too many parts"};
  std::vector<std::uint64_t> numbers;
  for (Bytes part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return Err{"invalid IPv4 address"};
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Err{"IPv4 address part out of range"};
  }
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return Err{"IPv4 address out of range"};
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                     (address >> 8) & 0xFF, address & 0xFF);
}

// ---- IPv6 ----

Result<std::string> parse_ipv6(Bytes s) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
  };
  const Err<std::string> invalid{"invalid IPv6 address"};

  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return invalid;
    if (at(p) == ':') {
      if (compress) return invalid;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return invalid;
      p -= length;
      if (piece > 6) return invalid;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return invalid;
          }
        }
        if (at(p) == -1 || !is_digit(at(p))) return invalid;
        while (at(p) != -1 && is_digit(at(p))) {
          unsigned number = at(p) - '0';
          if (!v4) {
            v4 = number;
          } else if (*v4 == 0) {
            return invalid;
          } else {
            v4 = *v4 * 10 + number;
          }
          if (*v4 > 255) return invalid;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return invalid;
    } else if (at(p) != -1) {
      return invalid;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }

  // The first longest run of two or more zero pieces is written as "::".
  std::optional<int> zeros_at;
  int zeros_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > zeros_len) {
      zeros_at = i;
      zeros_len = j - i;
    }
    i = (j == i) ? i + 1 : j;
  }
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (zeros_at && i == *zeros_at) {
      out += (i == 0) ? "::" : ":";
      i += zeros_len - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- hosts ----

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 ToASCII as the URL Standard configures it: non-transitional, CheckBidi and
// CheckJoiners on, no STD3 rules, no hyphen or DNS-length checks.
Result<std::string> uts46_to_ascii(const std::string& domain) {
  static const std::unique_ptr<UIDNA, IdnaDeleter> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? p : nullptr);
  }();
  if (!idna) return Err{"IDNA processing unavailable"};

  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t n =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) {
      return Err{"invalid international domain name"};
    }
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return Err{"invalid international domain name"};
}

Result<std::string> domain_to_ascii(const std::string& domain) {
  bool plain_ascii = true;
  for (unsigned char c : domain) plain_ascii = plain_ascii && c < 0x80;
  if (plain_ascii) {
    for (Bytes label : split(domain, '.')) {
      if (label.size() >= 4 && iequals_ascii(label.substr(0, 4), "xn--")) plain_ascii = false;
    }
  }
  std::string ascii;
  if (plain_ascii) {
    ascii = lower_ascii(domain);
  } else {
    auto mapped = uts46_to_ascii(domain);
    if (!mapped) return mapped;
    ascii = std::move(mapped).value();
  }
  if (ascii.empty()) return Err{"empty host"};
  for (unsigned char c : ascii) {
    if (is_forbidden_domain_byte(c)) return Err{"forbidden character in host"};
  }
  return ascii;
}

Result<std::string> parse_opaque_host(Bytes input) {
  std::string out;
  for (unsigned char c : input) {
    if (is_forbidden_host_byte(c)) return Err{"forbidden character in host"};
    append_encoded(out, c, in_c0_control_set);
  }
  return out;
}

Result<std::string> parse_host(Bytes input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return Err{"unclosed IPv6 address"};
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) return parse_opaque_host(input);
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- schemes and paths ----

std::optional<std::uint16_t> default_port(Bytes scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(Bytes scheme) { return scheme == "file" || default_port(scheme).has_value(); }

bool is_windows_drive_letter(Bytes s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_single_dot(Bytes s) { return s == "." || iequals_ascii(s, "%2e"); }

bool is_double_dot(Bytes s) {
  return s == ".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") ||
         iequals_ascii(s, "%2e%2e");
}

class PathBuilder {
 public:
  PathBuilder(bool special, bool file) : special_(special), file_(file) {}

  // Parses path segments from `rest` up to '?', '#' or the end. `buffer` is a segment
  // already begun (the drive-letter quirk of file hosts).
  void parse(Bytes rest, std::string buffer = {}) {
    std::size_t i = 0;
    while (true) {
      int c = i < rest.size() ? static_cast<unsigned char>(rest[i]) : -1;
      bool end = c == -1 || c == '?' || c == '#';
      bool separator = c == '/' || (special_ && c == '\\');
      if (end || separator) {
        if (is_double_dot(buffer)) {
          shorten();
          if (!separator) segments_.emplace_back();
        } else if (is_single_dot(buffer)) {
          if (!separator) segments_.emplace_back();
        } else {
          if (file_ && segments_.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
          segments_.push_back(std::move(buffer));
        }
        buffer.clear();
        if (end) return;
      } else {
        append_encoded(buffer, static_cast<unsigned char>(c), in_path_set);
      }
      ++i;
    }
  }

  std::string serialise() const {
    std::string out;
    for (const auto& segment : segments_) {
      out += '/';
      out += segment;
    }
    return out;
  }

 private:
  void shorten() {
    if (file_ && segments_.size() == 1 && segments_[0].size() == 2 && is_alpha(segments_[0][0]) &&
        segments_[0][1] == ':') {
      return;
    }
    if (!segments_.empty()) segments_.pop_back();
  }

  bool special_;
  bool file_;
  std::vector<std::string> segments_;
};

// Removes leading and trailing C0 controls and spaces, and every tab and newline.
std::string preprocess(Bytes input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Parses "host[:port]" after any credentials, then the path.
Status<> parse_authority_and_path(Url& url, Bytes rest, bool special) {
  std::size_t end = rest.find_first_of(special ? "/?#\\" : "/?#");
  Bytes authority = rest.substr(0, end);
  Bytes after = end == Bytes::npos ? Bytes{} : rest.substr(end);

  Bytes host_port = authority;
  if (std::size_t at = authority.rfind('@'); at != Bytes::npos) {
    host_port = authority.substr(at + 1);
    if (host_port.empty()) return Err{"missing host"};
  }

  std::optional<std::size_t> colon;
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_port.size(); ++i) {
    if (host_port[i] == '[') in_brackets = true;
    if (host_port[i] == ']') in_brackets = false;
    if (host_port[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  Bytes host_text = host_port.substr(0, colon.value_or(Bytes::npos));
  if (host_text.empty() && (colon || special)) return Err{"missing host"};
  auto host = parse_host(host_text, special);
  if (!host) return Err{host.error()};
  url.host = std::move(host).value();

  if (colon) {
    Bytes port_text = host_port.substr(*colon + 1);
    if (!port_text.empty()) {
      std::uint32_t port = 0;
      for (unsigned char c : port_text) {
        if (!is_digit(c)) return Err{"invalid port"};
        port = port * 10 + (c - '0');
        if (port > 65535) return Err{"port out of range"};
      }
      if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
    }
  }

  if (special) {
    if (!after.empty() && (after[0] == '/' || after[0] == '\\')) after.remove_prefix(1);
    PathBuilder path(true, false);
    path.parse(after);
    url.path = path.serialise();
  } else if (!after.empty() && after[0] == '/') {
    PathBuilder path(false, false);
    path.parse(after.substr(1));
    url.path = path.serialise();
  }
  return ok_unit;
}

Status<> parse_file(Url& url, Bytes rest) {
  url.host = "";
  auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  PathBuilder path(true, true);
  if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    std::size_t end = rest.find_first_of("/\\?#");
    Bytes host_text = rest.substr(0, end);
    Bytes after = end == Bytes::npos ? Bytes{} : rest.substr(end);
    if (is_windows_drive_letter(host_text)) {
      path.parse(after, std::string(host_text));
    } else {
      if (!host_text.empty()) {
        auto host = parse_host(host_text, true);
        if (!host) return Err{host.error()};
        url.host = *host == "localhost" ? "" : std::move(host).value();
      }
      if (!after.empty() && is_slash(after[0])) after.remove_prefix(1);
      path.parse(after);
    }
  } else {
    if (!rest.empty() && is_slash(rest[0])) rest.remove_prefix(1);
    path.parse(rest);
  }
  url.path = path.serialise();
  return ok_unit;
}

}  // namespace

Result<Url> parse(std::string_view input) {
  const std::string text = preprocess(input);
  Bytes s = text;

  if (s.empty() || !is_alpha(s[0])) return Err{"missing scheme"};
  std::size_t colon = 1;
  while (colon < s.size() && (is_alpha(s[colon]) || is_digit(s[colon]) || s[colon] == '+' ||
                              s[colon] == '-' || s[colon] == '.')) {
    ++colon;
  }
  if (colon == s.size() || s[colon] != ':') return Err{"missing scheme"};

  Url url;
  url.scheme = lower_ascii(s.substr(0, colon));
  Bytes rest = s.substr(colon + 1);

  Status<> parsed = ok_unit;
  if (url.scheme == "file") {
    parsed = parse_file(url, rest);
  } else if (is_special(url.scheme)) {
    std::size_t start = rest.find_first_not_of("/\\");
    parsed =
        parse_authority_and_path(url, start == Bytes::npos ? Bytes{} : rest.substr(start), true);
  } else if (rest.starts_with("//")) {
    parsed = parse_authority_and_path(url, rest.substr(2), false);
  } else if (rest.starts_with("/")) {
    PathBuilder path(false, false);
    path.parse(rest.substr(1));
    url.path = path.serialise();
  } else {
    // An opaque path, as in "mailto:a@b" or "data:text/plain,x".
    for (unsigned char c : rest.substr(0, rest.find_first_of("?#"))) {
      append_encoded(url.path, c, in_c0_control_set);
    }
  }
  if (!parsed) return Err{parsed.error()};
  return url;
}

}  // namespace vl::activity::url
