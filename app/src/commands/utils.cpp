#include "commands/utils.h"

#include "activity/classify/idle.h"
#include "base/version.h"
#include "commands/autostart.h"
#include "net/http.h"
#include "platform/boot_time.h"
#include "platform/console.h"

namespace vl::commands {
namespace {

// Runs `operation` on the injected manager and answers `done`, or the manager's text.
Answer with_autostart(Call& call, Status<> (AutostartManager::*operation)(),
                      std::string_view done) {
  auto manager = call.state<AutostartManager>("manager");
  if (!manager) return Err{manager.error()};
  if (auto result = ((**manager).*operation)(); !result) return Err{result.error()};
  return json_text(std::string(done));
}

}  // namespace

Answer enable_autostart(Call& call) {
  return with_autostart(call, &AutostartManager::enable, "Autostart enabled successfully");
}

Answer disable_autostart(Call& call) {
  return with_autostart(call, &AutostartManager::disable, "Autostart disabled successfully");
}

Answer is_autostart_enabled(Call& call) {
  auto manager = call.state<AutostartManager>("manager");
  if (!manager) return Err{manager.error()};
  auto enabled = (*manager)->is_enabled();
  if (!enabled) return Err{enabled.error()};
  return json_text(*enabled);
}

Answer get_app_version(Call&) { return json_text(std::string(base::kAppVersion)); }

Answer get_system_boot_time(Call&) { return json_text(platform::system_boot_time()); }

Answer open_system_settings(Call& call) {
  auto pane = call.arg<std::string>("pane");
  if (!pane) return Err{pane.error()};
  console::outf("🔧 open_system_settings called with pane: {}", *pane);
  return json_null();
}

Answer probe_screen_recording_permission(Call&) { return json_text(true); }

rt::Task<Answer> minimize_to_tray(Call& call) {
  // Without a tray icon the window is iconified instead, so the user keeps a way back to it.
  call.app().hide_to_tray("main");  // no main window, or a failed hide, changes nothing
  co_return json_null();
}

rt::Task<Answer> check_network_status(Call&, auth::network::NetworkSettings settings) {
  auto job = [settings = std::move(settings)]() -> Answer {
    auto client = net::Client::create({.timeout = settings.network_check_timeout});
    if (!client) return json_text(false);
    // Only the status counts, so the page itself is not read.
    auto answer = client->send(
        {.method = net::Method::Get, .url = settings.network_check_url, .read_body = false});
    return json_text(answer && answer->status >= 200 && answer->status <= 299);
  };
  return answer_blocking(std::move(job));
}

Answer get_system_idle_seconds(Call&) {
  return json_text(activity::classify::get_system_idle_seconds());
}

}  // namespace vl::commands
