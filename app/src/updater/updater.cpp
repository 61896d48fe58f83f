#include "updater/updater.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "json/value.h"

namespace vl::updater {
namespace {

constexpr std::size_t kMaxPackageBytes = 512u * 1024 * 1024;

// The failure of a request as the update commands read it: the words "network" and
// "timeout" mark the kinds a user can do something about.
std::string request_error(const net::Error& error) {
  switch (error.kind) {
    case net::ErrorKind::Timeout:
    case net::ErrorKind::HeadTimeout:
    case net::ErrorKind::TooSlow:
      return fmt::format("timeout: {}", error.message);
    case net::ErrorKind::Connect:
    case net::ErrorKind::Tls:
    case net::ErrorKind::Transport:
      return fmt::format("network error: {}", error.message);
    default:
      return error.message;
  }
}

bool success(int status) { return status >= 200 && status < 300; }

Result<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return Err{std::string("not a number")};
  return value;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (!value || value->type() != json::Value::Type::String) return nullptr;
  return &value->as_string();
}

// The dot-separated identifiers of a pre-release text.
std::vector<std::string_view> identifiers(std::string_view pre) {
  std::vector<std::string_view> ids;
  for (std::size_t at = 0;;) {
    const std::size_t dot = pre.find('.', at);
    ids.push_back(
        pre.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) return ids;
    at = dot + 1;
  }
}

std::filesystem::path running_program() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

}  // namespace

Result<Version> parse_release_version(std::string_view text) {
  const std::string original(text);
  if (text.starts_with('v')) text.remove_prefix(1);
  Version version;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
    for (std::string_view id : identifiers(version.pre))
      if (id.empty()) return Err{fmt::format("invalid version: {}", original)};
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return Err{fmt::format("invalid version: {}", original)};
    auto value = number(text.substr(0, dot));
    if (!value) return Err{fmt::format("invalid version: {}", original)};
    *parts[i] = *value;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return version;
}

int compare_versions(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre == b.pre) return 0;
  if (a.pre.empty()) return 1;  // a release ranks above its pre-releases
  if (b.pre.empty()) return -1;
  const std::vector<std::string_view> left = identifiers(a.pre), right = identifiers(b.pre);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const auto l = number(left[i]), r = number(right[i]);
    if (l && r) {
      if (*l != *r) return *l < *r ? -1 : 1;
    } else if (l || r) {
      return l ? -1 : 1;  // a number ranks below a word
    } else if (const int order = left[i].compare(right[i]); order != 0) {
      return order < 0 ? -1 : 1;
    }
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

Status<> check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                              const Version& current) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < trusted_comment.size();) {
    const std::size_t start = trusted_comment.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = trusted_comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = trusted_comment.size();
    words.push_back(trusted_comment.substr(start, end - start));
    at = end;
  }
  const auto offered = parse_release_version(offered_version);
  const auto signed_version =
      words.size() >= 2 ? parse_release_version(words[1]) : Result<Version>(Err{std::string()});
  const bool names_release = words.size() >= 3 && words[0] == kProduct && offered &&
                             signed_version && compare_versions(*signed_version, *offered) == 0 &&
                             (words[2] == kPlatform || words[2] == kPlatformShort);
  if (!names_release)
    return Err{fmt::format("the package is signed as \"{}\", not as {} {} for {}: refused",
                           trusted_comment, kProduct, offered_version, kPlatform)};
  if (compare_versions(*signed_version, current) <= 0)
    return Err{fmt::format("the signed version {} is not newer than the running program: refused",
                           words[1])};
  return ok_unit;
}

Result<Updater> Updater::build(UpdaterSettings settings) {
  auto key = parse_public_key_base64(settings.pubkey);
  if (!key) return Err{key.error()};
  if (settings.endpoints.empty()) return Err{std::string("no release description endpoint")};
  auto current = parse_release_version(settings.current_version);
  if (!current) return Err{fmt::format("the running program's version: {}", current.error())};
  if (settings.target.empty()) settings.target = running_program();
  auto client = net::Client::create();
  if (!client) return Err{client.error()};
  return Updater(std::move(settings), *key, std::move(*current), std::move(*client));
}

Result<std::optional<Release>> Updater::check() const {
  std::string last_error;
  for (const std::string& endpoint : settings_.endpoints) {
    net::Request request;
    request.url = endpoint;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = settings_.description_timeout;
    auto answer = client_.send(request);
    if (!answer) {
      last_error = request_error(answer.error());
    } else if (!success(answer->status)) {
      last_error = fmt::format("release description: {}", net::status_text(answer->status));
    } else {
      return read_description(answer->body);
    }
  }
  return Err{std::move(last_error)};
}

Result<std::optional<Release>> Updater::read_description(const std::string& body) const {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object())
    return Err{std::string("the release description is not a JSON object")};
  const std::string* version_text = string_member(*parsed, "version");
  if (!version_text) return Err{std::string("the release description has no version")};
  auto version = parse_release_version(*version_text);
  if (!version) return Err{version.error()};
  if (compare_versions(*version, current_) <= 0) return std::optional<Release>();

  Release release;
  release.version = *version_text;
  if (const std::string* notes = string_member(*parsed, "notes")) release.notes = *notes;
  const json::Value* platforms = parsed->find("platforms");
  const json::Value* entry = platforms ? platforms->find(kPlatform) : nullptr;
  const std::string* url = entry ? string_member(*entry, "url") : nullptr;
  const std::string* signature = entry ? string_member(*entry, "signature") : nullptr;
  if (!url || !signature)
    return Err{fmt::format("the release {} has no package for {}", release.version, kPlatform)};
  auto signature_text = decode_base64(*signature);
  if (!signature_text)
    return Err{fmt::format("the release {} has an unreadable signature", release.version)};
  release.url = *url;
  release.signature = std::move(*signature_text);
  return std::optional<Release>(std::move(release));
}

Result<std::vector<std::uint8_t>> Updater::download(const Release& release, const ChunkFn& on_chunk,
                                                    const FinishFn& on_finish) const {
  net::Request request;
  request.url = release.url;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.max_body_bytes = kMaxPackageBytes;
  request.on_body_piece = [&on_chunk](const net::BodyPiece& piece) {
    if (on_chunk && success(piece.status)) on_chunk(piece.length, piece.total);
  };
  auto answer = client_.send(request);
  if (!answer) return Err{request_error(answer.error())};
  if (!success(answer->status))
    return Err{fmt::format("package download: {}", net::status_text(answer->status))};
  if (on_finish) on_finish();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer->body.data());
  return std::vector<std::uint8_t>(bytes, bytes + answer->body.size());
}

Result<std::string> Updater::verify(const Release& release,
                                    std::span<const std::uint8_t> package) const {
  auto comment = updater::verify(key_, release.signature, package);
  if (!comment) return comment;
  if (auto bound = check_signed_release(*comment, release.version, current_); !bound)
    return Err{bound.error()};
  return comment;
}

Status<> Updater::check_writable() const {
  if (settings_.target.empty()) return Err{std::string("the program file is unknown")};
  const std::filesystem::path folder = settings_.target.parent_path();
  if (::access(folder.c_str(), W_OK) != 0)
    return Err{
        fmt::format("cannot write beside {}: {}", settings_.target.string(), std::strerror(errno))};
  return ok_unit;
}

Status<> Updater::install(std::span<const std::uint8_t> package) const {
  if (settings_.target.empty()) return Err{std::string("the program file is unknown")};
  return replace_file_atomically(settings_.target, package);
}

Status<> replace_file_atomically(const std::filesystem::path& target,
                                 std::span<const std::uint8_t> package) {
  auto failed = [&](std::string_view what, int cause) {
    return Err{fmt::format("{} {}: {}", what, target.string(), std::strerror(cause))};
  };
  std::string temp =
      (target.parent_path() / fmt::format(".{}.XXXXXX", target.filename().string())).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failed("cannot write beside", errno);
  int cause = 0;
  std::size_t written = 0;
  while (cause == 0 && written < package.size()) {
    const ssize_t n = ::write(fd, package.data() + written, package.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      cause = n < 0 ? errno : EIO;
    else
      written += static_cast<std::size_t>(n);
  }
  if (cause == 0 && ::fchmod(fd, 0755) != 0) cause = errno;
  if (cause == 0 && ::fsync(fd) != 0) cause = errno;
  if (::close(fd) != 0 && cause == 0) cause = errno;
  if (cause == 0 && ::rename(temp.c_str(), target.c_str()) != 0) cause = errno;
  if (cause != 0) {
    ::unlink(temp.c_str());
    return failed("cannot replace", cause);
  }
  // Makes the rename itself durable.
  if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_unit;
}

}  // namespace vl::updater
