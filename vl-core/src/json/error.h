#pragma once

#include <cstddef>
#include <string>

namespace vl::json {

// The error of every JSON reader. Read from a parsed value it has no position (line 0).
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // "{message} at line {line} column {column}", or the message alone without a position.
  std::string text() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

}  // namespace vl::json
