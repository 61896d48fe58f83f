#include <gtest/gtest.h>

#include <string>

#include "device/identity.h"
#include "platform/console.h"
#include "platform/credentials/linux/secret_service_store.h"

namespace vl::platform {
namespace {

// Runs on a private D-Bus session on which no Secret Service runs or can be started.
TEST(NoKeyringTest, EveryCallSaysTheStoreCannotBeReached) {
  SecretServiceStore store;
  const auto expect_no_access = [](const CredentialError& error) {
    EXPECT_EQ(error.kind, CredentialError::Kind::NoStorageAccess) << error.text();
    EXPECT_TRUE(error.text().starts_with("Couldn't access platform secure storage: "))
        << error.text();
  };
  expect_no_access(store.read("Vantrell-Test", "entry").error());
  expect_no_access(store.write("Vantrell-Test", "entry", "value").error());
  expect_no_access(store.remove("Vantrell-Test", "entry").error());
}

TEST(NoKeyringTest, DeviceIdHoldsForTheRun) {
  console::Capture console;
  const std::string id = device::get_or_create_device_id();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(device::get_or_create_device_id(), id);
  ASSERT_EQ(console.err_lines().size(), 2u);
  EXPECT_TRUE(console.err_lines()[0].starts_with(
      "⚠️ Keychain unavailable for device_id: Couldn't access platform secure storage: "));
}

}  // namespace
}  // namespace vl::platform
