#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vl::assets {

// One embedded file: its path from the site root ("/index.html") and its content stored as
// one raw Brotli stream.
struct Asset {
  std::string_view key;
  std::span<const unsigned char> data;
  std::size_t size = 0;  // decompressed
};

// The read-only table of embedded files. Entries are sorted by key.
class AssetMap {
 public:
  constexpr AssetMap() = default;
  constexpr explicit AssetMap(std::span<const Asset> entries) : entries_(entries) {}

  // The entry whose key is exactly `key`, or nullptr.
  const Asset* find(std::string_view key) const;
  std::span<const Asset> entries() const { return entries_; }

 private:
  std::span<const Asset> entries_;
};

}  // namespace vl::assets
