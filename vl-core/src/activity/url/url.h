#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::activity::url {

// The parts of an absolute address that the activity monitor reads, each in the form a
// WHATWG URL parser serialises it.
struct Url {
  // Lower-case, without the trailing ':'.
  std::string scheme;
  // Absent when the address has no host ("mailto:x", "foo:/a"); empty for "file:///x".
  // Domains are lower-case ASCII (IDNA), IPv4 dotted decimal, IPv6 in brackets, opaque
  // hosts of other schemes percent-encoded.
  std::optional<std::string> host;
  // Absent when missing or the scheme's default port.
  std::optional<std::uint16_t> port;
  // Percent-encoded path without query and fragment ("/" for "http://a").
  std::string path;

  friend bool operator==(const Url&, const Url&) = default;
};

// Parses an absolute address (no base address). Fails with a short reason for anything a
// browser would refuse: no scheme, a missing or invalid host, a bad port.
Result<Url> parse(std::string_view input);

}  // namespace vl::activity::url
