#include "commands/mod.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/env.h"
#include "storage/api_cache.h"

namespace vl::commands {
namespace {

rt::Task<void> run_async(AsyncBody body, Call call, Reply reply) {
  std::optional<Answer> answer;
  try {
    answer.emplace(co_await body(call));
  } catch (const std::exception& e) {
    answer.emplace(Err{fmt::format("command {} failed: {}", call.command(), e.what())});
  }
  reply(std::move(*answer));
}

// The reported variables, in report order, with what each is for.
struct ReportedVariable {
  std::string_view name;
  std::string_view description;
};
constexpr ReportedVariable kReportedVariables[] = {
    {"API_BASE_URL", "Base URL for API requests"},
    {"UI_API_BASE_URL", "Frontend API base URL"},
    {"ACCESS_TOKEN", "Static access token"},
    {"NATIVE_LOG", "Logging level"},
    {"VL_MEDIA_DIR", "Screenshot / recording storage path"},
};

// The environment files start-up looks for first, relative to the working folder.
constexpr std::string_view kEnvironmentFiles[] = {".env", "../.env", "../../.env"};

}  // namespace

std::string environment_report() {
  namespace fs = std::filesystem;
  std::string out = "🔍 ENVIRONMENT VARIABLES DEBUG\n";
  out += std::string(31, '=') + "\n\n";
  for (const auto& [name, description] : kReportedVariables) {
    out += fmt::format("{} ({}):\n", name, description);
    const std::optional<std::string> value = platform::env().get(name);
    if (!value) {
      out += "  ❌ Not set\n";
    } else if (name.find("TOKEN") != std::string_view::npos) {
      out += fmt::format("  ✅ Set (length: {})\n", value->size());  // never its characters
    } else {
      out += fmt::format("  ✅ {}\n", *value);
    }
    out += "\n";
  }
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec) out += fmt::format("📁 Working Directory:\n  {}\n\n", cwd.string());
  out += "📄 .env File Check:\n";
  for (std::string_view file : kEnvironmentFiles) {
    std::error_code exists_ec;
    const bool exists = fs::exists(fs::path(file), exists_ec) && !exists_ec;
    out += exists ? fmt::format("  ✅ {} exists\n", file) : fmt::format("  ❌ {} not found\n", file);
  }
  return out;
}

rt::Task<Answer> debug_environment_variables(Call&) { co_return json_text(environment_report()); }

rt::Task<Answer> clear_all_expired_caches(Call&) {
  return answer_blocking([] { return text_answer(storage::clear_expired_api_caches()); });
}

Status<> Call::refuse_bytes(std::string_view key) const {
  if (!payload_.raw_bytes) return ok_unit;
  return Err{json::invalid_arg(
      command_, key,
      fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                  command_, key))};
}

bool Dispatcher::invoke_handler(Invocation& invocation) {
  const auto* entry = table_.find(invocation.command);
  if (!entry) return false;

  Reply reply = std::move(invocation.reply);
  Call call(std::move(invocation.command), std::move(invocation.payload), managed_, app_);
  if (const auto* sync = std::get_if<SyncBody>(entry)) {
    std::optional<Answer> answer;
    try {
      answer.emplace((*sync)(call));
    } catch (const std::exception& e) {
      answer.emplace(Err{fmt::format("command {} failed: {}", call.command(), e.what())});
    }
    reply(std::move(*answer));
  } else {
    rt::spawn(runtime_, run_async(std::get<AsyncBody>(*entry), std::move(call), std::move(reply)));
  }
  return true;
}

}  // namespace vl::commands
