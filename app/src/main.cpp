#include <malloc.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "activity/lock_screen/lock_screen.h"
#include "activity/logger/mod.h"
#include "activity/screen_recording/recorder.h"
#include "activity/screenshot/screenshot.h"
#include "activity/window/input_hooks.h"
#include "application.h"
#include "assets/embedded.h"
#include "auth/network/settings.h"
#include "base/version.h"
#include "cleanup/exit.h"
#include "cleanup/fatal.h"
#include "commands/autostart.h"
#include "commands/break_commands.h"
#include "commands/shutdown.h"
#include "commands/time_commands.h"
#include "commands/tracking.h"
#include "config/context.h"
#include "device/folders.h"
#include "interval_recovery/recovery.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "shell/services.h"
#include "shell/test_driver.h"
#include "startup/environment.h"
#include "startup/setup.h"
#include "state/cells.h"
#include "state/managed_states.h"
#include "state/periods.h"
#include "time_tracking/totals.h"
#include "tray/tray.h"
#include "upload/producers.h"

namespace {

using namespace vl;

// The context is built on a thread of its own with a large stack: its tables are deep.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  const assets::AssetMap* assets;
  std::optional<Result<config::Context>> context;
};

void* context_thread_entry(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->context.emplace(config::build_app_context(*job->assets));
  return nullptr;
}

// The context, or its error; a thread that cannot be started is fatal.
Result<config::Context> build_context_on_large_stack() {
  ContextJob job{&assets::embedded_assets(), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int made = pthread_create(&thread, &attr, context_thread_entry, &job);
  pthread_attr_destroy(&attr);
  if (made != 0) cleanup::fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

// The owners' start-up calls that must run before any window or thread of theirs does.
void install_service_steps() {
  activity::logger::install_end_session_exit_step();
  activity::screen_recording::install_screen_recording_exit_step();
  activity::lock_screen::install_recording_calls(activity::screen_recording::start_new_chunk,
                                                 activity::screen_recording::stop_current_chunk);
  activity::logger::install_suspicious_capture(
      activity::screenshot::run_suspicious_screenshot_thread);
  // The upload worker's module sets its queue's creator before the queue starts.
  upload::set_upload_queue_creator(upload::upload_queue_init);
  commands::install_tracking_services();
  time_tracking::install_save_time_tracking_exit_step();
  commands::install_shutdown_steps({.stop_tracking = [] { return commands::stop_tracking(); },
                                    .save_daily_totals = []() -> Status<> {
                                      if (auto saved = time_tracking::save_daily_totals(); !saved)
                                        return Err{saved.error().display()};
                                      return ok_unit;
                                    },
                                    .end_session = [] { activity::logger::end_session_safely(); }});
}

}  // namespace

int main(int argc, char** argv) {
  // Some sixty threads, nearly all asleep: two malloc arenas serve them, rather than one
  // each that keeps its freed memory.
  mallopt(M_ARENA_MAX, 2);
  // The environment is written only here, before any other thread exists.
  std::error_code ec;
  startup::load_environment(std::filesystem::current_path(ec), platform::paths().executable_dir());
  startup::apply_env_defaults();
  state::load_period_overrides();

  cleanup::install_panic_hook();
  console::out("🚀 Vantrell Desktop App starting...");
  startup::print_environment_report();

  state::init_global_state();
  install_service_steps();
  activity::screenshot::init_media_upload_queue();

  auto context = build_context_on_large_stack();
  if (!context) {
    console::errf("❌ The generated application context failed during creation: {}",
                  context.error());
    std::fflush(nullptr);
    std::_Exit(101);
  }

  int code = 0;
  {
    auto data_dir = device::get_app_data_dir();
    // Start at login has one manager, for the commands and the page's autostart service.
    auto autostart =
        std::make_shared<commands::XdgAutostart>(context->identifier, context->product_name);
    // The services outlive the application, which calls them.
    std::unique_ptr<shell::ShellServices> services;
    if (data_dir) {
      // A second start hands its command line to the running instance and ends here.
      auto created = shell::ShellServices::create(shell::program_services_options(
          *data_dir, context->capabilities.opener_scope(), autostart, argc, argv));
      if (!created) {
        console::errf("❌ Shell services: {}", created.error());
        return 1;
      }
      if (!*created) return 0;
      services = std::move(*created);
    }
    std::optional<app::Application> app;
    if (data_dir) {
      app::ApplicationOptions options;
      options.web_data_dir = *data_dir / "webview";
      options.commands.load_daily_totals = &commands::load_daily_totals;
      auth::network::load_probe_overrides(options.commands.network);
      app.emplace(*context, std::move(options));
      app->managed().manage(std::make_shared<state::SettingsState>());
      app->managed().manage(std::make_shared<state::ProjectState>());
      app->managed().manage(std::make_shared<state::TaskState>());
      app->managed().manage<commands::AutostartManager>(autostart);
      services->attach(app->shell());
      shell::Shell& window_shell = app->shell();
      services->set_second_instance_callback([&window_shell](const shell::SecondStart& start) {
        tray::on_second_instance(window_shell, start.args, start.cwd);
      });
      window_shell.set_window_event_handler([&window_shell](shell::WindowEvent& event) {
        tray::on_window_event(window_shell, event);
      });
      commands::install_break_watchdog_stop(window_shell);
      startup::StartupHooks hooks;
      hooks.spawn_interval_recovery = &interval_recovery::spawn_interval_recovery;
      hooks.load_time_tracking_data = &commands::load_daily_totals;
      hooks.setup_tray = [&window_shell, icon = context->icon] {
        return tray::setup_tray(window_shell, icon);
      };
      window_shell.set_setup_hook(
          [&window_shell, hooks] { return startup::app_setup(window_shell, hooks); });
    }
    auto built = data_dir ? app->start() : Status<>(Err{data_dir.error()});
    if (!built) {
      console::errf("❌ Shell application failed to build: {}", built.error());
      cleanup::cleanup_on_exit();
      code = 1;
    } else {
      const auto driver = shell::start_test_driver(app->shell());
      app->run();
      code = app->shell().exit_code();
      state::APP_EXITING.store(true);
      cleanup::cleanup_on_exit();
    }
    // Tasks still running hold the application: end them before it goes.
    rt::shutdown();
    // The input hooks, once started, run for the rest of the program on a thread of their
    // own; it must be gone before the input source it reads is destroyed with the statics.
    if (!activity::window::stop_input_hooks(
            static_cast<std::uint64_t>(state::periods().thread_join_budget.count()))) {
      console::err("⚠️ The input hooks did not stop in time");
      std::fflush(nullptr);
      std::_Exit(code);
    }
  }
  return code;
}
