#include "shell/store.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/file.h"
#include "platform/console.h"
#include "shell/args.h"

namespace vl::shell {

namespace fs = std::filesystem;

namespace {

// The store file under `folder` for a page's name: relative, inside the folder.
Result<fs::path> store_file(const fs::path& folder, std::string_view name) {
  const fs::path relative = fs::path(name).lexically_normal();
  bool inside = !name.empty() && relative.is_relative() && relative.has_filename() &&
                relative.filename() != "." && relative.filename() != "..";
  for (const fs::path& part : relative) inside = inside && part != "..";
  if (!inside) return Err{fmt::format("invalid store path: {}", name)};
  return folder / relative;
}

// The values kept in `file`: none when it does not exist; a file that is no JSON object is
// reported and read as empty, so the next save replaces it.
Result<json::Value::Object> read_values(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (ec) return Err{fmt::format("cannot read {}: {}", file.string(), ec.message())};
    return json::Value::Object{};
  }
  if (!fs::is_regular_file(file, ec))
    return Err{fmt::format("cannot read {}: not a file", file.string())};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Err{fmt::format("cannot read {}", file.string())};
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) {
    console::errf("⚠️ Store {} is unreadable, starting empty: {}", file.string(),
                  parsed ? std::string("not a JSON object") : parsed.error().text());
    return json::Value::Object{};
  }
  return std::move(parsed->as_object());
}

}  // namespace

KeyValueStores::KeyValueStores(fs::path folder) : folder_(std::move(folder)) {}

Result<std::uint64_t> KeyValueStores::load(std::string_view name) {
  auto file = store_file(folder_, name);
  if (!file) return Err{file.error()};
  std::lock_guard lock(mutex_);
  const std::string key = file->string();
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;
  auto values = read_values(*file);
  if (!values) return Err{values.error()};
  const std::uint64_t id = next_id_++;
  stores_.emplace(id, Store{*file, std::move(*values)});
  ids_.emplace(key, id);
  return id;
}

Result<std::optional<std::uint64_t>> KeyValueStores::find(std::string_view name) {
  auto file = store_file(folder_, name);
  if (!file) return Err{file.error()};
  std::lock_guard lock(mutex_);
  if (auto it = ids_.find(file->string()); it != ids_.end()) {
    return std::optional<std::uint64_t>(it->second);
  }
  return std::optional<std::uint64_t>();
}

Result<KeyValueStores::Store*> KeyValueStores::store(std::uint64_t id) {
  auto it = stores_.find(id);
  if (it == stores_.end()) return Err{fmt::format("store {} is not open", id)};
  return &it->second;
}

Result<std::optional<json::Value>> KeyValueStores::get(std::uint64_t id, std::string_view key) {
  std::lock_guard lock(mutex_);
  auto s = store(id);
  if (!s) return Err{s.error()};
  auto it = (*s)->values.find(key);
  if (it == (*s)->values.end()) return std::optional<json::Value>();
  return std::optional<json::Value>(it->second);
}

Status<> KeyValueStores::set(std::uint64_t id, std::string key, json::Value value) {
  std::lock_guard lock(mutex_);
  auto s = store(id);
  if (!s) return Err{s.error()};
  (*s)->values.insert_or_assign(std::move(key), std::move(value));
  return ok_unit;
}

Result<bool> KeyValueStores::remove(std::uint64_t id, std::string_view key) {
  std::lock_guard lock(mutex_);
  auto s = store(id);
  if (!s) return Err{s.error()};
  auto it = (*s)->values.find(key);
  if (it == (*s)->values.end()) return false;
  (*s)->values.erase(it);
  return true;
}

Status<> KeyValueStores::clear(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto s = store(id);
  if (!s) return Err{s.error()};
  (*s)->values.clear();
  return ok_unit;
}

Result<json::Value::Object> KeyValueStores::entries(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto s = store(id);
  if (!s) return Err{s.error()};
  return (*s)->values;
}

Status<> KeyValueStores::reload(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto s = store(id);
  if (!s) return Err{s.error()};
  auto values = read_values((*s)->file);
  if (!values) return Err{values.error()};
  (*s)->values = std::move(*values);
  return ok_unit;
}

Status<> KeyValueStores::save(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto s = store(id);
  if (!s) return Err{s.error()};
  const fs::path& file = (*s)->file;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    return Err{fmt::format("cannot create {}: {}", file.parent_path().string(), ec.message())};
  return base::replace_file(file, json::dump(json::Value((*s)->values)), 0600);
}

std::optional<commands::Answer> KeyValueStores::invoke(std::string_view command,
                                                       const json::Value& args) {
  using commands::Answer;
  using commands::json_null;
  using commands::json_text;
  auto status = [](const Status<>& done) -> Answer {
    if (!done) return Err{done.error()};
    return json_null();
  };
  if (command == "load") {
    auto name = text_arg(args, command, "path");
    if (!name) return Answer(Err{name.error()});
    auto id = load(*name);
    if (!id) return Answer(Err{id.error()});
    return Answer(json_text(json::Value(*id)));
  }
  if (command == "get_store") {
    auto name = text_arg(args, command, "path");
    if (!name) return Answer(Err{name.error()});
    auto id = find(*name);
    if (!id) return Answer(Err{id.error()});
    return Answer(*id ? json_text(json::Value(**id)) : json_null());
  }
  auto id = id_arg(args, command, "rid");
  if (command == "get" || command == "has") {
    if (!id) return Answer(Err{id.error()});
    auto key = text_arg(args, command, "key");
    if (!key) return Answer(Err{key.error()});
    auto value = get(*id, *key);
    if (!value) return Answer(Err{value.error()});
    if (command == "has") return Answer(json_text(value->has_value()));
    return Answer(*value ? json_text(**value) : json_null());
  }
  if (command == "set") {
    if (!id) return Answer(Err{id.error()});
    auto key = text_arg(args, command, "key");
    if (!key) return Answer(Err{key.error()});
    auto value = arg(args, command, "value");
    if (!value) return Answer(Err{value.error()});
    return status(set(*id, std::move(*key), **value));
  }
  if (command == "delete") {
    if (!id) return Answer(Err{id.error()});
    auto key = text_arg(args, command, "key");
    if (!key) return Answer(Err{key.error()});
    auto removed = remove(*id, *key);
    if (!removed) return Answer(Err{removed.error()});
    return Answer(json_text(*removed));
  }
  if (command == "clear" || command == "reset") {
    if (!id) return Answer(Err{id.error()});
    return status(clear(*id));
  }
  if (command == "reload") {
    if (!id) return Answer(Err{id.error()});
    return status(reload(*id));
  }
  if (command == "save") {
    if (!id) return Answer(Err{id.error()});
    return status(save(*id));
  }
  if (command == "keys" || command == "values" || command == "entries" || command == "length") {
    if (!id) return Answer(Err{id.error()});
    auto all = entries(*id);
    if (!all) return Answer(Err{all.error()});
    if (command == "length") return Answer(json_text(json::Value(all->size())));
    json::Value::Array list;
    for (auto& [key, value] : *all) {
      if (command == "keys") list.emplace_back(key);
      if (command == "values") list.push_back(value);
      if (command == "entries") list.emplace_back(json::Value::Array{json::Value(key), value});
    }
    return Answer(json_text(json::Value(std::move(list))));
  }
  return std::nullopt;
}

}  // namespace vl::shell
