#include "activity/screen_recording/recorder.h"

#include <fmt/format.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "activity/screen_recording/chunk.h"
#include "activity/screen_recording/encoder.h"
#include "activity/screen_recording/frame.h"
#include "activity/screenshot/image.h"
#include "activity/screenshot/media_files.h"
#include "cleanup/services.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "upload/media_queue.h"

namespace vl::activity::screen_recording {

namespace fs = std::filesystem;
namespace desktop = platform::desktop;
using std::chrono::steady_clock;

namespace {

// Recorder threads still running (started detached), so tests and shutdown can wait.
std::mutex threads_mu;
std::condition_variable threads_cv;
int live_threads = 0;

struct ThreadCount {
  ThreadCount() {
    std::lock_guard lock(threads_mu);
    ++live_threads;
  }
  static void done() {
    {
      std::lock_guard lock(threads_mu);
      --live_threads;
    }
    threads_cv.notify_all();
  }
};

// Starts a detached recorder thread; false when no thread could be started.
template <typename F>
bool start_thread(F body) {
  ThreadCount counted;
  try {
    std::thread([body = std::move(body)] {
      body();
      ThreadCount::done();
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    console::errf("❌ Failed to start a recording thread: {}", e.what());
    ThreadCount::done();
    return false;
  }
}

bool recording_on() { return RECORDER_RUNNING.load() && state::RECORDING_ACTIVE.load(); }
bool paused() { return state::RECORDING_PAUSED.load() || state::TRACKING_PAUSED.load(); }

std::string now_rfc3339() { return platform::rfc3339_local(platform::clock().now()); }

// Sleeps up to `d` in steps of at most a frame period, ending early when recording goes off.
void sleep_while_on(std::chrono::nanoseconds d) {
  const auto step = state::periods().recording_frame;
  const auto until = steady_clock::now() + d;
  while (recording_on()) {
    const auto now = steady_clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(step, until - now));
  }
}

}  // namespace

std::uint64_t chunk_duration_minutes() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::minutes>(state::periods().recording_chunk).count());
}

void start_new_chunk() {
  try {
    *CURRENT_CHUNK_START->lock() = platform::clock().monotonic();
  } catch (const std::system_error&) {
    return;
  }
  console::out("🎬 NATIVE: New chunk started");
}

void stop_current_chunk() {
  try {
    *CURRENT_CHUNK_START->lock() = std::nullopt;
  } catch (const std::system_error&) {
    return;
  }
  console::out("🎬 NATIVE: Current chunk stopped");
}

bool chunk_duration_reached() {
  std::optional<steady_clock::time_point> start;
  try {
    start = *CURRENT_CHUNK_START->lock();
  } catch (const std::system_error&) {
    return false;
  }
  if (!start) return false;
  const auto limit = state::periods().recording_chunk;
  if (platform::clock().monotonic() - *start < limit) return false;
  console::outf("🎬 NATIVE: Chunk duration ({}s) reached, time for new chunk",
                std::chrono::duration_cast<std::chrono::seconds>(limit).count());
  return true;
}

void start_screen_recording(bool blur) {
  if (!state::RECORDING_ACTIVE.load()) {
    console::err(
        "🎥 NATIVE: start_screen_recording called after RECORDING_ACTIVE cleared — skipping");
    return;
  }
  RECORDER_RUNNING.store(true);
  if (!state::RECORDING_ACTIVE.load()) {
    RECORDER_RUNNING.store(false);
    console::err("🎥 NATIVE: start_screen_recording: RECORDING_ACTIVE cleared mid-start — aborting");
    return;
  }
  state::RECORDING_PAUSED.store(false);
  start_thread([] { refresh_display_list(); });  // without it the chunk enumerates itself
  if (!start_thread([blur] { run_chunk_manager(blur); })) RECORDER_RUNNING.store(false);
}

void stop_screen_recording() {
  RECORDER_RUNNING.store(false);
  stop_current_chunk();
}

void pause_screen_recording() {
  state::RECORDING_PAUSED.store(true);
  stop_current_chunk();
  console::out("⏸️ Screen recording paused");
}

void resume_screen_recording() {
  if (state::RECORDING_PAUSED.load()) start_new_chunk();
  state::RECORDING_PAUSED.store(false);
  console::out("▶️ Screen recording resumed");
}

void refresh_display_list() {
  auto displays = desktop::display_source().enumerate();
  if (!displays) return;
  try {
    *DISPLAY_LIST_CACHE->lock() = std::move(displays).value();
  } catch (const std::system_error&) {
  }
}

void install_screen_recording_exit_step() {
  cleanup::install_exit_step(cleanup::ExitStep::StopScreenRecording, [] {
    RECORDER_RUNNING.store(false);
    stop_current_chunk();
  });
  cleanup::install_exit_step(cleanup::ExitStep::FinishScreenRecording, [] {
    RECORDER_RUNNING.store(false);
    const auto budget =
        std::chrono::duration_cast<std::chrono::milliseconds>(state::periods().thread_join_budget);
    if (!wait_for_recorder_threads(budget))
      console::err("⚠️ Screen recorder still writing its last chunk at exit");
  });
}

bool wait_for_recorder_threads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(threads_mu);
  return threads_cv.wait_for(lock, timeout, [] { return live_threads == 0; });
}

namespace {

std::vector<desktop::DisplayInfo> chunk_displays() {
  std::optional<std::vector<desktop::DisplayInfo>> cached;
  try {
    cached = std::exchange(*DISPLAY_LIST_CACHE->lock(), std::nullopt);
  } catch (const std::system_error&) {
  }
  if (cached) return std::move(*cached);
  auto listed = desktop::display_source().enumerate();
  if (!listed) return {};
  return std::move(listed).value();
}

// Makes the display's encoder: two attempts, the retry delay apart. False when both failed.
bool ensure_encoder(ScreenChunkState& s, std::size_t n) {
  if (s.encoder) return true;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto made = H264Encoder::create(kFrameWidth, kFrameHeight);
    if (made) {
      s.encoder.emplace(std::move(made).value());
      console::outf("✅ Encoder initialized for screen {}", n);
      return true;
    }
    if (attempt == 1) {
      const auto delay = state::periods().recording_encoder_retry;
      console::errf("❌ Encoder init failed for screen {} (attempt 1): {} — retrying in {} s", n,
                    made.error(), std::chrono::duration<double>(delay).count());
      std::this_thread::sleep_for(delay);
    } else {
      console::errf(
          "❌ Encoder init failed for screen {} (attempt 2): {} — skipping screen this frame", n,
          made.error());
    }
  }
  return false;
}

}  // namespace

bool record_screen_chunk(std::string start_time, bool blur) {
  auto user = state::get_current_user();
  if (!user || !*user) {
    console::err("❌ No user logged in - cannot start recording");
    return false;
  }
  const std::string org_id = fmt::format("{}", (*user)->organisation_id);
  const std::string user_id = fmt::format("{}", (*user)->user_id);
  const std::string tracking_start = fmt::format("{}", state::TRACKING_START_COUNT.load());
  const std::string stamp = platform::local_compact_stamp(platform::clock().now());

  const std::vector<desktop::DisplayInfo> displays = chunk_displays();
  if (displays.empty()) {
    console::err("❌ No screens detected — aborting recording");
    return false;
  }
  const fs::path folder = screenshot::media_folder(org_id, user_id, "recordings");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    console::errf("❌ Failed to create recording directory: {}", ec.message());
    return false;
  }
  std::vector<ScreenChunkState> states;
  states.reserve(displays.size());
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const std::string stem =
        chunk_file_stem(org_id, user_id, tracking_start, stamp, static_cast<std::uint32_t>(i + 1));
    states.emplace_back(folder / (stem + ".h264"), folder / (stem + "metadata.json"));
  }

  const auto frame_period = state::periods().recording_frame;
  auto frame_clock = platform::clock().monotonic();
  start_new_chunk();
  bool completed = false;
  FramePipeline pipeline;
  desktop::RgbaImage image;
  I420Frame frame;
  std::vector<std::uint8_t> encoded;
  while (true) {
    if (!recording_on()) break;
    if (chunk_duration_reached()) {
      console::out("🎬 NATIVE: Chunk duration reached, ending current chunk");
      completed = true;
      break;
    }
    if (paused()) {
      std::this_thread::sleep_for(frame_period);
      continue;
    }
    const auto elapsed = platform::clock().monotonic() - frame_clock;
    if (elapsed < frame_period) std::this_thread::sleep_for(frame_period - elapsed);
    frame_clock = platform::clock().monotonic();
    for (std::size_t i = 0; i < displays.size(); ++i) {
      if (!recording_on() || paused()) break;
      const std::size_t n = i + 1;
      ScreenChunkState& s = states[i];
      if (auto captured = desktop::display_source().capture(displays[i], image); !captured) {
        console::errf("❌ Failed to capture screen {}: {}", n, captured.error());
        continue;
      }
      if (!ensure_encoder(s, n)) continue;
      if (!screenshot::has_all_pixels(image)) continue;
      encoded.clear();
      Status<> done = pipeline.convert(image, blur, frame);
      if (done) done = s.encoder->encode(frame, encoded);
      if (!done) {
        console::errf("❌ Encoding error on screen {}: {}", n, done.error());
        continue;
      }
      s.add_frame(encoded);
      ++s.frame_count;
      if (s.frame_count % 150 == 0)
        console::outf("📹 Screen {}: {} frames recorded", n, s.frame_count);
    }
  }

  const std::string end_time = now_rfc3339();
  std::vector<std::pair<std::string, std::string>> files;
  std::set<std::string> incomplete;
  for (std::size_t i = 0; i < states.size(); ++i) {
    ScreenChunkState& s = states[i];
    const std::size_t n = i + 1;
    s.flush();
    const std::string video = screenshot::path_text(s.video_path());
    if (s.pending_bytes() > 0) incomplete.insert(video);
    ChunkMetadata m;
    m.chunk_completed = chunk_duration_reached();
    m.chunk_duration_minutes = chunk_duration_minutes();
    m.frame_count = s.frame_count;
    m.start_time = start_time;
    m.end_time = end_time;
    m.screen_id = displays[i].id;
    m.screen_number = static_cast<std::uint32_t>(n);
    m.video_file = video;
    if (auto written = write_whole_file(s.metadata_path(), chunk_metadata_json(m)); !written)
      console::errf("❌ Failed to write recording metadata {}: {}",
                    screenshot::path_text(s.metadata_path()), written.error());
    console::outf("🎬 Screen {} chunk done — {} frames — {}", n, s.frame_count, video);
    files.emplace_back(video, screenshot::path_text(s.metadata_path()));
  }
  try {
    *LAST_CHUNK_FILES->lock() = files;
  } catch (const std::system_error&) {
  }
  try {
    auto last = LAST_CHUNK_FILES->lock();
    for (const auto& [video, metadata] : *last) {
      std::error_code exists_ec;
      if (!fs::exists(fs::path(video), exists_ec)) {
        console::errf("❌ Recording file not found: {}", video);
        continue;
      }
      if (incomplete.count(video)) {
        // Bytes of this chunk never reached the file: it is not handed over as a whole chunk.
        console::errf("❌ Recording incomplete, not queued: {}", video);
        continue;
      }
      std::optional<std::string> metadata_path;
      if (fs::exists(fs::path(metadata), exists_ec)) metadata_path = metadata;
      upload::enqueue_recording(video, std::move(metadata_path), org_id, user_id, tracking_start);
      console::outf("🎥 Added recording to upload queue: {}", video);
    }
  } catch (const std::system_error&) {
  }
  return completed;
}

void run_chunk_manager(bool blur) {
  while (RECORDER_RUNNING.load()) {
    const bool completed = record_screen_chunk(now_rfc3339(), blur);
    if (completed && RECORDER_RUNNING.load()) {
      console::out("🎬 NATIVE: Chunk completed, starting next chunk");
      continue;
    }
    if (completed || !recording_on()) break;
    // Recording is still on, but the chunk could not run (nobody logged in, no display, no
    // folder): try again later rather than leave recording on with nothing recording.
    const auto delay = state::periods().recording_retry;
    console::errf("⚠️ NATIVE: Recording chunk did not run — retrying in {} s",
                  std::chrono::duration<double>(delay).count());
    sleep_while_on(delay);
  }
  // Whatever ended the manager, nothing records any more.
  RECORDER_RUNNING.store(false);
  console::out("🎥 NATIVE: Chunk recording manager stopped");
}

}  // namespace vl::activity::screen_recording
