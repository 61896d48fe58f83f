#pragma once

#include <ostream>

#include "json/error.h"

namespace vl::json {

// Shows a JsonError as its text in test failures.
inline void PrintTo(const JsonError& e, std::ostream* os) { *os << e.text(); }

}  // namespace vl::json
