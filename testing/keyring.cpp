#include "testing/keyring.h"

#include <gtest/gtest.h>

#include <string>

// GLib headers after the test framework's.
#include <libsecret/secret.h>

namespace vl::testing {

void lock_default_keyring() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) {
    ADD_FAILURE() << "no Secret Service: " << (error ? error->message : "?");
    if (error) g_error_free(error);
    return;
  }
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (!collection) {
    ADD_FAILURE() << "no default collection: " << (error ? error->message : "?");
    if (error) g_error_free(error);
    g_object_unref(service);
    return;
  }
  GList* objects = g_list_append(nullptr, collection);
  gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  if (error) {
    ADD_FAILURE() << "lock failed: " << error->message;
    g_error_free(error);
  } else if (locked != 1) {
    ADD_FAILURE() << "the default collection was not locked";
  }
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
}

int keyring_items(std::string_view service, std::string_view entry) {
  const std::string s(service), e(entry);
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>(s.c_str()));
  g_hash_table_insert(attrs, const_cast<char*>("entry"), const_cast<char*>(e.c_str()));
  GError* error = nullptr;
  GList* items =
      secret_service_search_sync(nullptr, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attrs);
  if (error) {
    g_error_free(error);
    return -1;
  }
  int n = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return n;
}

}  // namespace vl::testing
