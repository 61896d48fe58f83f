#include "activity/screen_recording/chunk.h"

#include <fcntl.h>
#include <fmt/format.h>

#include "activity/screenshot/media_files.h"
#include "json/value.h"
#include "platform/console.h"

namespace vl::activity::screen_recording {

namespace fs = std::filesystem;

std::string chunk_file_stem(std::string_view org_id, std::string_view user_id,
                            std::string_view tracking_start, std::string_view chunk_stamp,
                            std::uint32_t screen_number) {
  return fmt::format("{}_{}_{}_{}_{}", org_id, user_id, tracking_start, chunk_stamp, screen_number);
}

std::uint32_t duration_seconds(std::uint32_t frame_count) {
  return static_cast<std::uint32_t>(static_cast<float>(frame_count) /
                                    static_cast<float>(kFramesPerSecond));
}

std::string chunk_metadata_json(const ChunkMetadata& m) {
  json::Value::Object info{{"chunk_completed", m.chunk_completed},
                           {"chunk_duration_minutes", m.chunk_duration_minutes}};
  json::Value::Object o{
      {"chunk_info", std::move(info)},
      {"duration_seconds", duration_seconds(m.frame_count)},
      {"end_time", m.end_time},
      {"fps", kFramesPerSecond},
      {"frame_count", m.frame_count},
      {"resolution", fmt::format("{}x{}", kFrameWidth, kFrameHeight)},
      {"screen_id", m.screen_id},
      {"screen_number", m.screen_number},
      {"start_time", m.start_time},
      {"video_file", m.video_file},
  };
  return json::dump(json::Value(std::move(o)));
}

ScreenChunkState::ScreenChunkState(fs::path video_path, fs::path metadata_path)
    : video_path_(std::move(video_path)), metadata_path_(std::move(metadata_path)) {}

void ScreenChunkState::add_frame(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  if (pending_.size() > kFlushThreshold || first_write_) write_pending();
}

void ScreenChunkState::flush() {
  if (!pending_.empty()) write_pending();
}

void ScreenChunkState::write_pending() {
  first_write_ = false;
  screenshot::FileWrite w;
  if (file_started_) {
    w = screenshot::write_media_file(video_path_, O_APPEND, pending_);
  } else {
    // A file of the same name may be an earlier chunk still waiting for its upload: it is
    // never written into; this chunk takes the next free name.
    screenshot::NewFile made = screenshot::create_new_file(
        video_path_.parent_path(), video_path_.filename().string(), pending_);
    w = made.write;
    if (w.opened) take_name(made.name);
  }
  if (!w.opened) {
    console::errf("❌ Failed to open recording file {}: {}", screenshot::path_text(video_path_),
                  w.error_text());
    return;  // the bytes stay pending for the next try
  }
  file_started_ = true;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(w.written));
  if (!w.ok())
    console::errf("❌ Failed to write recording file {}: {} ({} bytes not written)",
                  screenshot::path_text(video_path_), w.error_text(), pending_.size());
}

void ScreenChunkState::take_name(const std::string& name) {
  if (name == video_path_.filename().string()) return;
  const std::string old_stem = video_path_.stem().string();
  const std::string metadata = metadata_path_.filename().string();
  video_path_ = video_path_.parent_path() / name;
  if (metadata.starts_with(old_stem))
    metadata_path_ = metadata_path_.parent_path() /
                     (video_path_.stem().string() + metadata.substr(old_stem.size()));
}

Status<> write_whole_file(const fs::path& path, std::string_view text) {
  const screenshot::FileWrite w = screenshot::write_media_file(
      path, O_CREAT | O_TRUNC,
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!w.ok()) return Err{w.error_text()};
  return ok_unit;
}

}  // namespace vl::activity::screen_recording
