#include <gtest/gtest.h>

#include <string>

#include "device/identity.h"
#include "platform/credentials/linux/secret_service_store.h"

// GLib headers after the test framework's.
#include <libsecret/secret.h>

namespace vl::platform {
namespace {

// Runs on a private D-Bus session with an unlocked gnome-keyring of its own.
class KeyringTest : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)store.remove("Vantrell-Test", "entry");
    (void)store.remove("Vantrell-Test", "other");
  }
  SecretServiceStore store;
};

TEST_F(KeyringTest, StoreReadReplaceDelete) {
  EXPECT_EQ(store.read("Vantrell-Test", "entry").error(), CredentialError::not_found());
  ASSERT_TRUE(store.write("Vantrell-Test", "entry", "first").ok());
  ASSERT_TRUE(store.write("Vantrell-Test", "other", "neighbour").ok());
  auto replaced = store.write("Vantrell-Test", "entry", "sécret ✓ 😀");
  ASSERT_TRUE(replaced.ok()) << replaced.error().text();
  auto read = store.read("Vantrell-Test", "entry");
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(*read, "sécret ✓ 😀");
  EXPECT_EQ(*store.read("Vantrell-Test", "other"), "neighbour");

  ASSERT_TRUE(store.remove("Vantrell-Test", "entry").ok());
  EXPECT_EQ(store.read("Vantrell-Test", "entry").error(), CredentialError::not_found());
  EXPECT_EQ(store.remove("Vantrell-Test", "entry").error(), CredentialError::not_found());
  EXPECT_EQ(*store.read("Vantrell-Test", "other"), "neighbour");
}

TEST_F(KeyringTest, ItemLandsInTheDefaultCollection) {
  ASSERT_TRUE(store.write("Vantrell-Test", "entry", "value").ok());
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_LOAD_ITEMS, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
  bool found = false;
  GList* items = secret_collection_get_items(collection);
  for (GList* i = items; i; i = i->next) {
    GHashTable* attrs = secret_item_get_attributes(SECRET_ITEM(i->data));
    auto* service = static_cast<const char*>(g_hash_table_lookup(attrs, "service"));
    auto* entry = static_cast<const char*>(g_hash_table_lookup(attrs, "entry"));
    if (service && entry && std::string(service) == "Vantrell-Test" &&
        std::string(entry) == "entry")
      found = true;
    g_hash_table_unref(attrs);
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(collection);
  g_object_unref(service);
  EXPECT_TRUE(found);
}

TEST_F(KeyringTest, DeviceIdIsKeptInTheKeyring) {
  std::string id = device::get_or_create_device_id();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(*store.read("Vantrell", "device_id"), id);
  EXPECT_EQ(device::get_or_create_device_id(), id);
  ASSERT_TRUE(store.remove("Vantrell", "device_id").ok());
}

}  // namespace
}  // namespace vl::platform
