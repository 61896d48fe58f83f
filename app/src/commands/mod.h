#pragma once

#include <fmt/format.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "commands/app_handle.h"
#include "commands/invocation.h"
#include "commands/managed.h"
#include "json/record.h"
#include "rt/runtime.h"
#include "rt/task.h"

namespace vl::commands {

// The arguments of one call, decoded on demand in the order the command asks for them.
class Call {
 public:
  Call(std::string command, Payload payload, const Managed& managed, AppHandle& app)
      : command_(std::move(command)),
        payload_(std::move(payload)),
        managed_(&managed),
        app_(&app) {}

  const std::string& command() const { return command_; }
  AppHandle& app() const { return *app_; }

  // A required page argument; a missing key, a null or a value of another type fails with
  // "invalid args `{key}` for command `{command}`: {reason}".
  template <typename T>
  Result<T> arg(std::string_view key) const {
    auto value = find(key);
    if (!value) return Err{value.error()};
    if (!*value)
      return Err{invalid(key, fmt::format("command {} missing required key {}", command_, key))};
    return read<T>(key, **value);
  }

  // An optional page argument: a missing key or null gives none.
  template <typename T>
  Result<std::optional<T>> optional_arg(std::string_view key) const {
    auto value = find(key);
    if (!value) return Err{value.error()};
    if (!*value || (*value)->is_null()) return std::optional<T>{};
    auto read_value = read<T>(key, **value);
    if (!read_value) return Err{read_value.error()};
    return std::optional<T>(std::move(read_value).value());
  }

  // A value the shell injects; never read from the payload.
  template <typename T>
  Result<T*> state(std::string_view key) const {
    if (T* value = managed_->get<T>()) return value;
    return Err{fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before "
        "using this command",
        key, command_)};
  }

 private:
  // The member under `key` (nullptr when absent), or the failure of a raw-bytes payload.
  Result<const json::Value*> find(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view reason) const;

  template <typename T>
  Result<T> read(std::string_view key, const json::Value& value) const {
    auto read_value = json::read_json_value<T>(value);
    if (!read_value) return Err{invalid(key, read_value.error().text())};
    return std::move(read_value).value();
  }

  std::string command_;
  Payload payload_;
  const Managed* managed_;
  AppHandle* app_;
};

// A command that runs at once on the calling (main) thread, and one that runs as a task.
using SyncBody = std::function<Answer(Call&)>;
using AsyncBody = std::function<rt::Task<Answer>(Call&)>;

// The commands by exact name.
class CommandTable {
 public:
  void add_sync(std::string name, SyncBody body) { entries_[std::move(name)] = std::move(body); }
  void add_async(std::string name, AsyncBody body) { entries_[std::move(name)] = std::move(body); }

  const std::variant<SyncBody, AsyncBody>* find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, std::variant<SyncBody, AsyncBody>, std::less<>> entries_;
};

// Runs the calls of the pages by name.
class Dispatcher {
 public:
  // `managed`, `app` and `runtime` outlive the dispatcher and every task it starts.
  Dispatcher(CommandTable table, const Managed& managed, AppHandle& app, rt::Runtime& runtime)
      : table_(std::move(table)), managed_(managed), app_(app), runtime_(runtime) {}

  // False, leaving the invocation untouched, when no command has the name. Otherwise takes
  // the invocation and answers it: a sync command before returning, an async one from its
  // task on the runtime later.
  bool invoke_handler(Invocation& invocation);

 private:
  CommandTable table_;
  const Managed& managed_;
  AppHandle& app_;
  rt::Runtime& runtime_;
};

}  // namespace vl::commands
