#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "commands/mod.h"
#include "commands/table.h"
#include "no_app.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "sync_call.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace vl::commands {

// The sign-in commands of the application's table with the process's real credential store
// (whatever keyring the test's D-Bus session holds) and the service on a local fake.
class KeyringCommandsTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kNow = 1'700'000'000;

  static CommandSettings settings() {
    CommandSettings s;
    s.network.default_api_base_url = testing::closed_url();
    s.network.development_api_base_url = testing::closed_url();
    s.network.ip_echo_url = testing::closed_url();
    s.network.public_probe_endpoints = {testing::closed_url()};
    return s;
  }

  Answer call(std::string command, std::string_view args = "{}") {
    return call_and_wait(dispatcher_, std::move(command), args, std::chrono::seconds(60));
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "exe", dir_ / "appdata", dir_ / "tmp"};
  platform::FakeClock clock_{{kNow, 0}};
  testing::FakeService service_;
  platform::FakeEnv env_{{{"API_BASE_URL", service_.url()}}};
  console::Capture console_;
  rt::Runtime runtime_{"keyring-commands", 2};
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_{app_command_table(settings()), managed_, app_, runtime_};
};

}  // namespace vl::commands
