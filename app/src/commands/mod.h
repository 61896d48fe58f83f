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
#include "json/args.h"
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
    if (auto bytes = refuse_bytes(key); !bytes) return Err{bytes.error()};
    return json::arg<T>(payload_.args, command_, key);
  }

  // An optional page argument: a missing key or null gives none.
  template <typename T>
  Result<std::optional<T>> optional_arg(std::string_view key) const {
    if (auto bytes = refuse_bytes(key); !bytes) return Err{bytes.error()};
    return json::optional_arg<T>(payload_.args, command_, key);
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
  // No page argument can be read from a raw-bytes payload.
  Status<> refuse_bytes(std::string_view key) const;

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

// A text answered as a JSON string, or its error.
inline Answer text_answer(Result<std::string> text) {
  if (!text) return Err{std::move(text).take_error()};
  return json_text(*text);
}

// Runs `job` (a callable answering an Answer) on the blocking pool (file, database, credential
// store and hashing work) and answers what it answers, so that the command's task does not
// hold a worker of the runtime meanwhile.
template <typename F>
rt::Task<Answer> answer_blocking(F job) {
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{joined.error()};
  co_return std::move(*joined);
}

}  // namespace vl::commands
