#pragma once

#include "assets/asset_map.h"

namespace vl::assets {

// The web front end compiled into the program; empty in a build without it.
const AssetMap& embedded_assets();

}  // namespace vl::assets
