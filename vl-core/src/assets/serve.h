#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_map.h"
#include "base/result.h"

namespace vl::assets {

struct Response {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The security policy sent with every HTML answer, and the hashes ("'sha256-...'") of the
// scripts the shell injects into pages, which the policy must admit.
struct PagePolicy {
  std::string_view content_security_policy;
  std::span<const std::string> script_hashes;
};

// Answers one request of the web view: the path names a file, or else a page route, which
// gets the entry page.
Response serve(const AssetMap& assets, std::string_view path, const PagePolicy& policy);

// The entry's content, decompressed.
Result<std::string> decompress(const Asset& asset);

// The content type of a file by its extension.
std::string_view content_type_for(std::string_view key);

// The policy with `hashes` appended to its script-src directive; a policy without one is
// returned unchanged.
std::string policy_with_script_hashes(std::string_view policy, std::span<const std::string> hashes);

}  // namespace vl::assets
