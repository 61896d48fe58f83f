#include <gtest/gtest.h>

#include <string>

#include "device/identity.h"
#include "platform/console.h"
#include "platform/credentials/linux/secret_service_store.h"
#include "testing/keyring.h"

namespace vl::platform {
namespace {

// Runs on a private D-Bus session with a gnome-keyring of its own, whose default collection
// the suite locks after storing; nothing can unlock it again in this process.
class LockedKeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SecretServiceStore store;
    ASSERT_TRUE(store.write("Vantrell-Test", "entry", "stored").ok());
    device_id_ = new std::string(device::get_or_create_device_id());
    testing::lock_default_keyring();
  }
  static void TearDownTestSuite() { delete device_id_; }

  static std::string* device_id_;
  SecretServiceStore store;
  console::Capture console_;
};

std::string* LockedKeyringTest::device_id_ = nullptr;

TEST_F(LockedKeyringTest, StoredEntriesAreLockedNotMissing) {
  EXPECT_EQ(store.read("Vantrell-Test", "entry").error(), CredentialError::locked());
  EXPECT_EQ(store.remove("Vantrell-Test", "entry").error(), CredentialError::locked());
  EXPECT_EQ(store.write("Vantrell-Test", "entry", "new").error(), CredentialError::locked());
  EXPECT_EQ(store.read("Vantrell-Test", "entry").error().text(),
            "Platform secure storage failure: the keyring is locked");
  EXPECT_EQ(testing::keyring_items("Vantrell-Test", "entry"), 1) << "the failed delete kept it";

  // An entry that was never stored is still just missing; it cannot be created.
  EXPECT_EQ(store.read("Vantrell-Test", "absent").error(), CredentialError::not_found());
  EXPECT_EQ(store.remove("Vantrell-Test", "absent").error(), CredentialError::not_found());
  EXPECT_EQ(store.write("Vantrell-Test", "absent", "new").error(), CredentialError::locked());
}

TEST_F(LockedKeyringTest, DeviceIdIsNeitherReplacedNorRegenerated) {
  ASSERT_EQ(device_id_->size(), 36u);
  EXPECT_EQ(device::get_or_create_device_id(), *device_id_);
  EXPECT_EQ(device::get_or_create_device_id(), *device_id_);
  EXPECT_EQ(testing::keyring_items("Vantrell", "device_id"), 1);
  EXPECT_TRUE(console_.contains(
      "⚠️ Keychain unavailable for device_id: Platform secure storage failure: the keyring is "
      "locked"));
}

}  // namespace
}  // namespace vl::platform
