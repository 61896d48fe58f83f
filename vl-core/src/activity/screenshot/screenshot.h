#pragma once

// Screenshots of every display: the timed capture (optionally blurred) and the unblurred
// capture taken when unusual input patterns were found. Files are lossy WebP in the media
// folder, each handed to the upload queue.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/displays.h"

namespace vl::activity::screenshot {

struct CapturedScreenshot {
  std::string path;       // folder joined with the file name
  std::string file_name;  // the name alone
  friend bool operator==(const CapturedScreenshot&, const CapturedScreenshot&) = default;
};

// The fields every file of one capture is named by, read once before any display.
struct CaptureIdentity {
  std::string org_id;
  std::string user_id;
  std::string tracking_start;
  std::string interval_id;
  std::string process_name;
};

// What the display threads of one capture have saved, in the order they finished.
struct CapturedList {
  std::mutex mu;
  std::vector<CapturedScreenshot> items;
};

// Creates the process's upload queue if it does not exist yet; main calls it at start-up.
void init_media_upload_queue();

// Body of one display thread: captures the display, blurs when asked, writes the WebP file
// (never over another file) and lists it. Failures are printed; nothing is listed then.
void save_display_screenshots(CaptureIdentity identity, platform::desktop::DisplayInfo display,
                              std::size_t index, std::shared_ptr<CapturedList> results, bool blur);

// Captures every display in parallel for the logged-in user; the saved files, possibly none.
std::vector<CapturedScreenshot> capture_all_displays(bool blur);

// The timed capture: every saved file is queued; answers their paths.
std::vector<std::string> capture_and_queue_screenshot(bool blur);

// The unblurred capture for unusual input patterns; every file is queued as suspicious.
void capture_suspicious_screenshot(const std::vector<std::string>& patterns);

// Thread body the activity tick starts when it found unusual patterns.
void run_suspicious_screenshot_thread(std::vector<std::string> patterns);

// The pattern list as the messages show it: ["a", "b"], each name quoted and escaped.
std::string quoted_list(const std::vector<std::string>& items);

}  // namespace vl::activity::screenshot
