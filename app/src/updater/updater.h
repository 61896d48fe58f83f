#pragma once

// The self-updater: finds a newer release in the release description on the download site,
// downloads its package, checks the package's signature and puts it in place of the program
// file. Every call blocks; callers on the runtime use the blocking pool.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/version.h"
#include "net/http.h"
#include "updater/minisign.h"

namespace vl::updater {

// The release description's key of this build's package.
inline constexpr std::string_view kPlatform = "linux-x86_64";
// The same platform as a signed trusted comment may name it: x86_64 is the only Linux build.
inline constexpr std::string_view kPlatformShort = "linux";
// The first word of a signed trusted comment.
inline constexpr std::string_view kProduct = "vantrell";

struct UpdaterSettings {
  // Release descriptions, tried in this order until one answers.
  std::vector<std::string> endpoints{};
  // Base64 of a minisign public-key file.
  std::string pubkey{};
  std::string current_version{base::kAppVersion};
  // The program file an install replaces; empty: the running program.
  std::filesystem::path target{};
  std::chrono::milliseconds description_timeout{30'000};
};

// A release newer than the running program.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;        // of the package
  std::string signature;  // the minisign signature file's text
};

// Called once per received piece of the package: its length and the announced total length.
using ChunkFn = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;
using FinishFn = std::function<void()>;

// "MAJOR.MINOR.PATCH" with an optional leading "v"; a "-pre" suffix ranks below the release.
// Pre-release identifiers (separated by dots) compare as numbers when both are numbers
// ("beta.10" is newer than "beta.9"), a number below a word, words by their characters, and
// a shorter list below a longer one it begins.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;
};
Result<Version> parse_release_version(std::string_view text);
// <0, 0, >0 as a is older than, the same as or newer than b.
int compare_versions(const Version& a, const Version& b);

// A package is installed only when its signed trusted comment names it: "vantrell", the
// version offered by the release description, this platform (kPlatform or kPlatformShort),
// then anything. The signed version must also be newer than the running one. So whoever can
// change the unsigned release description can neither roll a user back to an older signed
// build nor hand over another platform's package.
Status<> check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                              const Version& current);

class Updater {
 public:
  // Fails when the public key or the current version cannot be read ("invalid pubkey: ...")
  // or when there is no endpoint.
  static Result<Updater> build(UpdaterSettings settings);

  // The newer release, none when the running program is as new, or the failure's text
  // ("404 Not Found", "network error: ...", "timeout: ...").
  Result<std::optional<Release>> check() const;

  // The package's bytes, reporting each received piece and then the end.
  Result<std::vector<std::uint8_t>> download(const Release& release, const ChunkFn& on_chunk,
                                             const FinishFn& on_finish) const;

  // Checks the package against the release's signature and the signed trusted comment
  // against the release (check_signed_release); answers the trusted comment.
  Result<std::string> verify(const Release& release, std::span<const std::uint8_t> package) const;

  // Whether install can write the program file's folder; checked before anything is stopped.
  Status<> check_writable() const;

  // Replaces the program file with the package at once: the new file is written beside it,
  // made executable, flushed and renamed over it.
  Status<> install(std::span<const std::uint8_t> package) const;

  // The program file an install replaces.
  const std::filesystem::path& target() const { return settings_.target; }

 private:
  Updater(UpdaterSettings settings, PublicKey key, Version current, net::Client client)
      : settings_(std::move(settings)),
        key_(key),
        current_(std::move(current)),
        client_(std::move(client)) {}

  Result<std::optional<Release>> read_description(const std::string& body) const;

  UpdaterSettings settings_;
  PublicKey key_;
  Version current_;
  net::Client client_;
};

// Installs `package` in place of `target` as Updater::install does.
Status<> replace_file_atomically(const std::filesystem::path& target,
                                 std::span<const std::uint8_t> package);

}  // namespace vl::updater
