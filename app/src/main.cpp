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
#include "shell/session_end.h"
#include "shell/shell.h"
#include "shell/single_instance.h"
#include "shell/test_driver.h"
#include "startup/environment.h"
#include "startup/setup.h"
#include "state/cells.h"
#include "state/managed_states.h"
#include "state/periods.h"
#include "sync/pass.h"
#include "time_tracking/totals.h"
#include "tray/tray.h"
#include "updater/restart.h"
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

// Ends the work still running once the program's own shutdown is over: a sync still sending
// stops before its next session, and the runtimes end within their budget. False when some
// of it did not end in time (a request to a server that does not answer): the process must
// then end at once, without destroying what that work still uses.
bool stop_background_work() {
  sync::PASSES_STOPPED.store(true);
  if (rt::shutdown(state::periods().thread_join_budget)) return true;
  console::err("⚠️ Background work did not stop in time");
  return false;
}

// An early end of main: nothing of the application was built, but a runtime may run.
int leave_early(int code) {
  if (!stop_background_work()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

// Before the machine sleeps: the tracked time so far is stored, as a stop would store it, and
// tracking goes on from there.
void flush_before_sleep() {
  if (!state::TRACKING_ACTIVE.load() || state::BREAK_ACTIVE.load()) return;
  activity::logger::force_flush(db::try_db_pool(), activity::logger::AfterFlush::Continue);
}

shell::SessionEndActions session_end_actions(shell::Shell& window_shell) {
  const state::Periods& p = state::periods();
  return {
      .quit = [&window_shell] { return rt::spawn(rt::shell(), commands::tray_quit(window_shell)); },
      .flush = &flush_before_sleep,
      .end_without_display =
          [] {
            state::APP_EXITING.store(true);
            (void)stop_background_work();
            std::fflush(nullptr);
          },
      .quit_limit = p.graceful_shutdown_limit + p.thread_join_budget + std::chrono::seconds(5),
  };
}

}  // namespace

int main(int argc, char** argv) {
  // Some sixty threads, nearly all asleep: two malloc arenas serve them, rather than one
  // each that keeps its freed memory.
  mallopt(M_ARENA_MAX, 2);
  // Screenshots pass through buffers of several megabytes once in a while. A fixed threshold
  // maps each one apart and gives it back when freed; glibc's moving threshold would keep
  // them in the heap after the first, where they stay as the program's own memory.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // The environment is written only here, before any other thread exists.
  std::error_code ec;
  startup::load_environment(std::filesystem::current_path(ec), platform::paths().executable_dir());
  startup::apply_env_defaults();
  shell::set_web_process_environment();
  state::load_period_overrides();

  cleanup::install_panic_hook();
  console::out("🚀 Vantrell Desktop App starting...");
  startup::print_environment_report();

  // One program per data folder: a second start hands over to the running one before any
  // service of its own starts, so it touches none of that one's files.
  auto data_dir = device::get_app_data_dir();
  std::unique_ptr<shell::SingleInstance> instance;
  if (data_dir) {
    auto claimed = shell::SingleInstance::claim(*data_dir, shell::this_start(argc, argv));
    if (!claimed) {
      console::errf("❌ Shell services: Single instance: {}", claimed.error());
      return leave_early(1);
    }
    if (!*claimed) return leave_early(0);
    instance = std::move(*claimed);
  }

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
    // Start at login has one manager, for the commands and the page's autostart service.
    auto autostart =
        std::make_shared<commands::XdgAutostart>(context->identifier, context->product_name);
    // The services outlive the application, which calls them.
    std::unique_ptr<shell::ShellServices> services;
    if (data_dir) {
      auto created = shell::ShellServices::create(shell::program_services_options(
          *data_dir, context->capabilities.opener_scope(), autostart, std::move(instance)));
      if (!created) {
        console::errf("❌ Shell services: {}", created.error());
        return leave_early(1);
      }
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
      // Signals, the display's end and the login manager's notices take the tray's Quit.
      shell::SessionEnd session_end(session_end_actions(app->shell()));
      app->run();
      code = app->shell().exit_code();
      state::APP_EXITING.store(true);
      cleanup::cleanup_on_exit();
    }
    // Tasks still running hold the application: end them before it goes.
    if (!stop_background_work()) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
    // The input hooks, once started, run for the rest of the program on a thread of their
    // own; it must be gone before the input source it reads is destroyed with the statics.
    // So must a recorder thread (the exit clean-up has waited for it already).
    if (!activity::window::stop_input_hooks(
            static_cast<std::uint64_t>(state::periods().thread_join_budget.count()))) {
      console::err("⚠️ The input hooks did not stop in time");
      std::fflush(nullptr);
      std::_Exit(code);
    }
    if (!activity::screen_recording::wait_for_recorder_threads(std::chrono::milliseconds(0))) {
      console::err("⚠️ The screen recorder did not stop in time");
      std::fflush(nullptr);
      std::_Exit(code);
    }
  }
  updater::start_updated_program(argc, argv);
  return code;
}
