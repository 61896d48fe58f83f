#pragma once

#include <string>

namespace vl::state {

// A random version-4 UUID in its 36-character hyphenated lower-case form.
std::string new_uuid_v4();

}  // namespace vl::state
