#pragma once

#include <memory>

#include "shell/shell.h"

namespace vl::shell {

// Builds with the test hooks only: a Unix socket named by VL_TEST_DRIVER through which an
// end-to-end test runs scripts in the program's windows, as a user's hand would use the page. A
// client connects, writes one line {"window": label, "script": body} and reads one line back,
// {"value": ...} or {"error": "..."}; the body is that of an async function in the page's
// own world, and its result (awaited) is the value. Other builds have no driver.
class TestDriver;

// Listens when the build has the driver and VL_TEST_DRIVER names a socket path; nothing
// otherwise. The driver stops with the handle. Main thread, after the shell started.
std::shared_ptr<TestDriver> start_test_driver(Shell& shell);

}  // namespace vl::shell
