#include "activity/screenshot/screenshot.h"

#include <fmt/format.h>

#include <exception>
#include <system_error>
#include <thread>

#include "activity/screenshot/image.h"
#include "activity/screenshot/media_files.h"
#include "activity/window/active_window.h"
#include "platform/console.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/uuid.h"
#include "upload/media_queue.h"

namespace vl::activity::screenshot {

namespace desktop = platform::desktop;

void init_media_upload_queue() { upload::init_upload_queue(); }

void save_display_screenshots(CaptureIdentity identity, desktop::DisplayInfo display,
                              std::size_t index, std::shared_ptr<CapturedList> results, bool blur) {
  desktop::RgbaImage image;
  if (auto captured = desktop::display_source().capture(display, image); !captured) {
    console::errf("Failed to capture screenshot for display {}: {}", display.id, captured.error());
    return;
  }
  const std::string file_name = screenshot_file_name(
      identity.org_id, identity.user_id, identity.tracking_start, identity.interval_id,
      identity.process_name, static_cast<std::uint32_t>(index + 1));
  const std::filesystem::path folder =
      media_folder(identity.org_id, identity.user_id, "screenshots");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    console::errf("Failed to create directory: {}", ec.message());
    return;
  }
  if (!has_all_pixels(image)) return;
  if (blur) {
    // Never write the sharp pixels of a capture that was meant to be blurred.
    if (auto blurred = gaussian_blur(image, kBlurSigma); !blurred) {
      console::errf("Failed to save screenshot: {}", blurred.error());
      return;
    }
  }
  auto encoded = encode_webp(image, kWebpQuality);
  if (!encoded) {
    console::errf("Failed to save screenshot: {}", encoded.error());
    return;
  }
  auto written = write_new_file(folder, file_name, *encoded);
  if (!written) {
    console::errf("Failed to save screenshot: {}", written.error());
    return;
  }
  const std::string path = path_text(folder / *written);
  console::outf("Screenshot saved: {}", path);
  std::lock_guard lock(results->mu);
  results->items.push_back({path, *written});
}

std::vector<CapturedScreenshot> capture_all_displays(bool blur) {
  auto user = state::get_current_user();
  if (!user || !*user) {
    console::err("❌ No user logged in - cannot capture screenshot");
    return {};
  }
  CaptureIdentity identity;
  identity.org_id = fmt::format("{}", (*user)->organisation_id);
  identity.user_id = fmt::format("{}", (*user)->user_id);
  identity.tracking_start = fmt::format("{}", state::TRACKING_START_COUNT.load());
  if (auto id = state::get_or_create_interval_id(false)) {
    identity.interval_id = std::move(id).value();
  } else {
    console::errf("❌ Failed to get interval ID: {}", id.error());
    identity.interval_id = state::new_uuid_v4();
  }
  identity.process_name = window::get_active_process_name();

  std::vector<desktop::DisplayInfo> displays;
  if (auto listed = desktop::display_source().enumerate()) displays = std::move(listed).value();

  auto results = std::make_shared<CapturedList>();
  auto body = [](CaptureIdentity id, desktop::DisplayInfo d, std::size_t i,
                 std::shared_ptr<CapturedList> list, bool b) {
    try {
      save_display_screenshots(std::move(id), std::move(d), i, std::move(list), b);
    } catch (const std::exception& e) {
      console::errf("Failed to save screenshot: {}", e.what());
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(displays.size());
  for (std::size_t i = 0; i < displays.size(); ++i) {
    try {
      threads.emplace_back(body, identity, displays[i], i, results, blur);
    } catch (const std::system_error&) {
      body(identity, displays[i], i, results, blur);  // no thread to spare: this one does it
    }
  }
  for (auto& t : threads) t.join();
  std::lock_guard lock(results->mu);
  return results->items;
}

std::vector<std::string> capture_and_queue_screenshot(bool blur) {
  const window::ActiveWindow foreground = window::get_active_window();
  console::out("🖥️ Starting screenshot capture...");
  const std::vector<CapturedScreenshot> shots = capture_all_displays(blur);
  if (shots.empty()) {
    console::err("❌ No screenshots captured - check permissions and display configuration");
    return {};
  }
  console::outf("📸 Successfully captured {} screenshots", shots.size());
  std::vector<std::string> paths;
  paths.reserve(shots.size());
  for (const CapturedScreenshot& shot : shots) {
    console::outf("📤 Adding screenshot to upload queue: {}", shot.file_name);
    upload::enqueue_screenshot(shot.path, shot.file_name, foreground.app_name, foreground.title);
    paths.push_back(shot.path);
  }
  console::outf("📤 Added {} screenshots to upload queue", shots.size());
  return paths;
}

void capture_suspicious_screenshot(const std::vector<std::string>& patterns) {
  const window::ActiveWindow foreground = window::get_active_window();
  console::outf("🚨 Suspicious activity detected — capturing unblurred screenshot (patterns: {})",
                quoted_list(patterns));
  const std::vector<CapturedScreenshot> shots = capture_all_displays(false);
  if (shots.empty()) {
    console::err("❌ Suspicious activity screenshot: no files captured");
    return;
  }
  for (const CapturedScreenshot& shot : shots)
    upload::enqueue_suspicious_screenshot(shot.path, shot.file_name, foreground.app_name,
                                          foreground.title, patterns);
  console::outf("📤 Suspicious activity screenshot queued ({} file(s), patterns: {})", shots.size(),
                quoted_list(patterns));
}

void run_suspicious_screenshot_thread(std::vector<std::string> patterns) {
  capture_suspicious_screenshot(patterns);
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (unsigned char c : items[i]) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\0':
          out += "\\0";
          break;
        default:
          if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\u{{{:x}}}", c);
          else
            out += static_cast<char>(c);
      }
    }
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace vl::activity::screenshot
