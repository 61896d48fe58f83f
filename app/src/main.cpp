#include "activity/lock_screen/lock_screen.h"
#include "activity/logger/mod.h"
#include "activity/screen_recording/recorder.h"
#include "activity/screenshot/screenshot.h"
#include "application.h"
#include "assets/embedded.h"
#include "base/version.h"
#include "config/context.h"
#include "device/folders.h"
#include "platform/console.h"
#include "rt/runtime.h"
#include "state/periods.h"
#include "upload/producers.h"

int main() {
  vl::console::outf("Vantrell {}", vl::base::kAppVersion);
  vl::state::load_period_overrides();
  vl::activity::logger::install_end_session_exit_step();
  vl::activity::screen_recording::install_screen_recording_exit_step();
  vl::activity::lock_screen::install_recording_calls(
      vl::activity::screen_recording::start_new_chunk,
      vl::activity::screen_recording::stop_current_chunk);
  vl::activity::logger::install_suspicious_capture(
      vl::activity::screenshot::run_suspicious_screenshot_thread);
  // The upload worker's module sets its queue's creator before this line.
  vl::upload::set_upload_queue_creator(vl::upload::upload_queue_init);
  vl::activity::screenshot::init_media_upload_queue();

  auto context = vl::config::build_app_context(vl::assets::embedded_assets());
  if (!context) {
    vl::console::errf("❌ Application context: {}", context.error());
    return 1;
  }
  auto data_dir = vl::device::get_app_data_dir();
  if (!data_dir) {
    vl::console::errf("❌ Application data folder: {}", data_dir.error());
    return 1;
  }

  int code = 0;
  {
    vl::app::Application app(*context, {.web_data_dir = *data_dir / "webview", .commands = {}});
    if (auto started = app.start(); !started) {
      vl::console::errf("❌ Window shell: {}", started.error());
      code = 1;
    } else {
      app.run();
    }
    // Commands still running hold the application: end them before it goes.
    vl::rt::shutdown();
  }
  return code;
}
