#include "platform/credentials/linux/secret_service_store.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>

namespace vl::platform {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema built{};
    built.name = "vantrell.Credential";
    built.flags = SECRET_SCHEMA_NONE;
    built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    built.attributes[1] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return built;
  }();
  return &s;
}

struct HashTableFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableFree>;

// The table points into the two strings, which outlive it.
Attributes attributes(const std::string& service, const std::string& entry) {
  GHashTable* t = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(t, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(t, const_cast<char*>("entry"), const_cast<char*>(entry.c_str()));
  return Attributes(t);
}

struct ItemsFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsFree>;

// Takes ownership of the error. Bus-level failures mean the store cannot be reached.
CredentialError from_gerror(GError* error) {
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    g_error_free(error);
    return CredentialError::locked();
  }
  std::string message = error->message ? error->message : "unknown error";
  bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
  g_error_free(error);
  return unreachable ? CredentialError::no_access(std::move(message))
                     : CredentialError::failure(std::move(message));
}

// A lookup or clear that found nothing passes over locked items without a word: tell a
// missing entry from one behind a locked collection. Searching never prompts to unlock.
CredentialError missing_or_locked(const Attributes& attrs) {
  GError* error = nullptr;
  Items items(secret_service_search_sync(nullptr, schema(), attrs.get(), SECRET_SEARCH_ALL, nullptr,
                                         &error));
  if (error) return from_gerror(error);
  for (GList* i = items.get(); i; i = i->next)
    if (secret_item_get_locked(SECRET_ITEM(i->data))) return CredentialError::locked();
  return CredentialError::not_found();
}

}  // namespace

CredentialResult<std::string> SecretServiceStore::read_secret(const std::string& service,
                                                              const std::string& entry) {
  auto attrs = attributes(service, entry);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &error);
  if (error) return Err{from_gerror(error)};
  if (!value) return Err{missing_or_locked(attrs)};
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  std::string secret(data, length);
  secret_value_unref(value);
  return secret;
}

Status<CredentialError> SecretServiceStore::write_secret(const std::string& service,
                                                         const std::string& entry,
                                                         std::string_view secret) {
  auto attrs = attributes(service, entry);
  std::string label = fmt::format("Vantrell credential store: {}.{}", entry, service);
  SecretValue* value =
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  gboolean stored = secret_password_storev_binary_sync(
      schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  if (error) return Err{from_gerror(error)};
  if (!stored) return Err{CredentialError::failure("the secret was not stored")};
  return ok_unit;
}

Status<CredentialError> SecretServiceStore::remove_secret(const std::string& service,
                                                          const std::string& entry) {
  auto attrs = attributes(service, entry);
  GError* error = nullptr;
  gboolean removed = secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
  if (error) return Err{from_gerror(error)};
  if (!removed) return Err{missing_or_locked(attrs)};
  return ok_unit;
}

}  // namespace vl::platform
