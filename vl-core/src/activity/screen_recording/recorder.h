#pragma once

// Screen recording: while the recording policy has it on, every display is captured 30
// times a second into H.264 chunks of up to the chunk length (five minutes), each display's
// chunk one video file and one metadata file in the media folder, each video file handed to
// the upload queue when its chunk ends.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/displays.h"
#include "state/cell.h"

namespace vl::activity::screen_recording {

// The chunk manager should go on: set by start, cleared by stop and the exit clean-up.
inline constinit std::atomic<bool> RECORDER_RUNNING{false};
// When the current chunk's duration count started; empty while no chunk is timed.
inline constinit state::Lazy<state::Guarded<std::optional<std::chrono::steady_clock::time_point>>>
    CURRENT_CHUNK_START;
// A display list prepared when recording starts, taken by the next chunk.
inline constinit state::Lazy<
    state::Guarded<std::optional<std::vector<platform::desktop::DisplayInfo>>>>
    DISPLAY_LIST_CACHE;
// (video path, metadata path) of each display of the latest finished chunk.
inline constinit state::Lazy<state::Guarded<std::vector<std::pair<std::string, std::string>>>>
    LAST_CHUNK_FILES;

// The chunk length in whole minutes (state::periods().recording_chunk; 5 by default).
std::uint64_t chunk_duration_minutes();

// Recording control.
void start_screen_recording(bool blur);
void stop_screen_recording();
void pause_screen_recording();
void resume_screen_recording();

// The chunk timer.
void start_new_chunk();
void stop_current_chunk();
bool chunk_duration_reached();

// Records one chunk of every display; true when it ended because its length was reached.
bool record_screen_chunk(std::string start_time, bool blur);
// Thread bodies started by start_screen_recording.
void run_chunk_manager(bool blur);
void refresh_display_list();

// Installs the exit clean-up's steps: clear RECORDER_RUNNING and stop the current chunk; at
// the end of the clean-up, wait (at most the thread join budget) until the recorder threads
// have written the last chunk.
void install_screen_recording_exit_step();

// Waits until no recorder thread runs any more; false when the time ran out.
bool wait_for_recorder_threads(std::chrono::milliseconds timeout);

}  // namespace vl::activity::screen_recording
