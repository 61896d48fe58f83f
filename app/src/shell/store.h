#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/invocation.h"
#include "json/value.h"

namespace vl::shell {

// The persistent key-value stores the pages open by file name ("store.dat"): JSON values
// under text keys, kept in memory and written whole on save, to a new file that replaces the
// old one (0600: a store holds the page's tokens). Every window that opens the same name
// shares one store. Names are relative to the folder given; none may leave it.
class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path folder);

  // The store's id, opening it (reading its file, when there is one) on first use.
  Result<std::uint64_t> load(std::string_view name);
  // The id of a store already open, or nothing.
  Result<std::optional<std::uint64_t>> find(std::string_view name);

  Result<std::optional<json::Value>> get(std::uint64_t id, std::string_view key);
  Status<> set(std::uint64_t id, std::string key, json::Value value);
  // True when the key was there.
  Result<bool> remove(std::uint64_t id, std::string_view key);
  Status<> clear(std::uint64_t id);
  Result<json::Value::Object> entries(std::uint64_t id);
  // Reads the file again, dropping what was not saved.
  Status<> reload(std::uint64_t id);
  Status<> save(std::uint64_t id);

  // The service's commands ("load", "get", "set", ...) with their JSON arguments; nothing
  // for a command it does not have.
  std::optional<commands::Answer> invoke(std::string_view command, const json::Value& args);

 private:
  struct Store {
    std::filesystem::path file;
    json::Value::Object values;
  };
  Result<Store*> store(std::uint64_t id);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::uint64_t, std::less<>> ids_;
  std::map<std::uint64_t, Store> stores_;
  std::uint64_t next_id_ = 1;
};

}  // namespace vl::shell
