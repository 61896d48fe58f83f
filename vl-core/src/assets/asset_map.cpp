#include "assets/asset_map.h"

#include <algorithm>

namespace vl::assets {

const Asset* AssetMap::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Asset& a, std::string_view k) { return a.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

}  // namespace vl::assets
