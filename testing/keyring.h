#pragma once

#include <string_view>

namespace vl::testing {

// The session's Secret Service as the keyring tests drive it (run-with's gnome-keyring).

// Locks the default collection, as the desktop does on its own; the test's keyring has no
// prompt to unlock it again, so it stays locked for the rest of the process.
void lock_default_keyring();

// How many items with these "service" and "entry" attributes the keyring holds, locked or
// not; -1 when the Secret Service cannot be asked.
int keyring_items(std::string_view service, std::string_view entry);

}  // namespace vl::testing
