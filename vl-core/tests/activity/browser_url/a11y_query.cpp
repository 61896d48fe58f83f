// Another process's accessibility query, for the tests: finds the element named NAME in the
// tree of the application of process PID and says how long the search took.
// Usage: a11y_query PID NAME
// Prints the milliseconds of the search; exits 0 when the element was found, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "a11y_support.h"
#include "platform/desktop/accessibility.h"
#include "platform/desktop/fake/window.h"

namespace desktop = vl::platform::desktop;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  desktop::FakeWindowSource windows;
  windows.show(1, {"", std::atoll(argv[1])});
  const auto start = std::chrono::steady_clock::now();
  auto root = desktop::accessibility_source().window_root(1);
  const bool found = root && vl::activity::browser_url::test::has_named(*root, argv[2], 8);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("%lld\n", static_cast<long long>(ms));
  return found ? 0 : 1;
}
