#include "assets/serve.h"

#include <brotli/decode.h>

#include <array>

#include "platform/console.h"

namespace vl::assets {
namespace {

constexpr std::string_view kEntryPage = "/index.html";

std::string_view without_query(std::string_view path) {
  auto end = path.find_first_of("?#");
  return end == std::string_view::npos ? path : path.substr(0, end);
}

const Asset* resolve(const AssetMap& assets, std::string_view path) {
  path = without_query(path);
  if (path.empty() || path == "/") path = kEntryPage;
  std::string key;
  if (path.front() != '/') key = '/';
  key.append(path);
  std::string folder_index = key.back() == '/' ? key + "index.html" : key + "/index.html";

  for (const std::string& candidate : {key, key + ".html", folder_index}) {
    if (const Asset* asset = assets.find(candidate)) return asset;
  }
  return assets.find(kEntryPage);
}

std::string_view trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

Response plain(int status, std::string_view text) {
  Response response;
  response.status = status;
  response.content_type = "text/plain";
  response.body = text;
  return response;
}

}  // namespace

Result<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  size_t written = out.size();
  auto result = BrotliDecoderDecompress(asset.data.size(), asset.data.data(), &written,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != asset.size) {
    return Err{fmt::format("corrupt Brotli stream in {}", asset.key)};
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> hashes) {
  std::string out(policy);
  if (hashes.empty()) return out;
  size_t start = 0;
  while (start < policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = trim(policy.substr(start, end - start));
    std::string_view name = directive.substr(0, directive.find_first_of(" \t"));
    if (name == "script-src") {
      size_t insert_at = directive.data() + directive.size() - policy.data();
      std::string added;
      for (const std::string& hash : hashes) added += " " + hash;
      out.insert(insert_at, added);
      return out;
    }
    start = end + 1;
  }
  return out;
}

Response serve(const AssetMap& assets, std::string_view path, const PagePolicy& policy) {
  const Asset* asset = resolve(assets, path);
  if (!asset) return plain(404, "Not found");

  auto body = decompress(*asset);
  if (!body) {
    console::errf("❌ Assets: {}", body.error());
    return plain(500, "Asset unreadable");
  }

  Response response;
  response.content_type = content_type_for(asset->key);
  response.body = std::move(body).value();
  if (response.content_type == "text/html") {
    response.headers.emplace_back(
        "Content-Security-Policy",
        policy_with_script_hashes(policy.content_security_policy, policy.script_hashes));
  }
  return response;
}

}  // namespace vl::assets
