#pragma once

// The files of one display's chunk: the raw H.264 video file, written as encoded bytes
// gather, and its metadata file, written when the chunk ends.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activity/screen_recording/encoder.h"
#include "base/result.h"

namespace vl::activity::screen_recording {

inline constexpr std::uint32_t kFramesPerSecond = 30;
// Encoded bytes are held in memory until more than this much has gathered.
inline constexpr std::size_t kFlushThreshold = 1'048'576;

// "{org}_{user}_{tracking start}_{chunk time %Y%m%d_%H%M%S}_{screen number}"; the video file
// adds ".h264", the metadata file "metadata.json" with nothing between.
std::string chunk_file_stem(std::string_view org_id, std::string_view user_id,
                            std::string_view tracking_start, std::string_view chunk_stamp,
                            std::uint32_t screen_number);

// Whole seconds of video the frames make at 30 frames a second, rounded down.
std::uint32_t duration_seconds(std::uint32_t frame_count);

struct ChunkMetadata {
  bool chunk_completed = false;
  std::uint64_t chunk_duration_minutes = 0;
  std::uint32_t frame_count = 0;
  std::string start_time;
  std::string end_time;
  std::uint32_t screen_id = 0;
  std::uint32_t screen_number = 0;
  std::string video_file;
};

// The metadata file's text: one compact JSON object, keys in byte order at every level.
std::string chunk_metadata_json(const ChunkMetadata& m);

// One display's part of a chunk.
class ScreenChunkState {
 public:
  ScreenChunkState(std::filesystem::path video_path, std::filesystem::path metadata_path);

  const std::filesystem::path& video_path() const { return video_path_; }
  const std::filesystem::path& metadata_path() const { return metadata_path_; }

  // Keeps a frame's bytes and writes what is pending when it is the chunk's first write or
  // more than the threshold has gathered. The first file write of a chunk creates a new file:
  // when one of that name exists, the chunk takes "<stem>-2.h264", "<stem>-3.h264", ... and
  // its metadata file follows ("<stem>-2metadata.json"). Later writes append.
  void add_frame(std::span<const std::uint8_t> bytes);
  // Writes whatever is pending (at the end of the chunk).
  void flush();

  std::size_t pending_bytes() const { return pending_.size(); }
  bool first_write() const { return first_write_; }

  std::optional<H264Encoder> encoder;
  std::uint32_t frame_count = 0;

 private:
  // Writes the pending bytes; bytes that could not be written stay pending. A failure is
  // printed.
  void write_pending();
  // The video file was created under `name`: the metadata file follows its stem.
  void take_name(const std::string& name);

  std::filesystem::path video_path_;
  std::filesystem::path metadata_path_;
  std::vector<std::uint8_t> pending_;
  bool first_write_ = true;
  bool file_started_ = false;  // the chunk's file was created
};

// Creates or replaces the file with the text; failures are answered, not printed.
Status<> write_whole_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vl::activity::screen_recording
