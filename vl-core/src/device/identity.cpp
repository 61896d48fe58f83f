#include "device/identity.h"

#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/file.h"
#include "base/utf8.h"
#include "device/folders.h"
#include "platform/console.h"
#include "platform/credentials/store.h"
#include "platform/env.h"
#include "state/uuid.h"

namespace vl::device {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kService = "Vantrell";
constexpr std::string_view kDeviceIdEntry = "device_id";
constexpr std::string_view kDeviceIdFile = "device_id.txt";

std::optional<std::string> read_text_file(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kSpace);
  return std::string(s.substr(first, last - first + 1));
}

// The device id this process last read or made. It stands in while the store cannot be
// read, so that the id stays the same for the whole run.
struct KnownDeviceId {
  std::mutex mu;
  std::optional<std::string> id;

  std::string remember(std::string value) {
    std::lock_guard lock(mu);
    id = value;
    return value;
  }
  // The id known so far, else the fresh one, which is then kept.
  std::string get_or(std::string fresh) {
    std::lock_guard lock(mu);
    if (!id) id = std::move(fresh);
    return *id;
  }
};

KnownDeviceId& known_device_id() {
  static KnownDeviceId known;
  return known;
}

// Only a missing entry, or one that holds no usable text, is replaced; any other failure
// (a locked keyring, an unreachable store) may hide the stored id.
bool replaceable(const platform::CredentialError& error) {
  using Kind = platform::CredentialError::Kind;
  return error.kind == Kind::NotFound || error.kind == Kind::BadEncoding;
}

}  // namespace

std::optional<std::string> get_host_name() {
  auto& env = platform::env();
  if (auto name = env.get("COMPUTERNAME")) return name;
  if (auto name = env.get("HOSTNAME")) return name;
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return std::nullopt;
  std::string name(buf);
  if (!base::is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::string get_device_name() {
  return fmt::format("{} ({})", get_host_name().value_or("Unknown Host"), "Linux");
}

std::string get_device_name_or_unknown() { return get_host_name().value_or("Unknown-Device"); }

std::string get_or_create_device_id() {
  auto& store = platform::credential_store();
  if (auto opened = store.open(kService, kDeviceIdEntry); !opened) {
    console::errf("⚠️ Keychain unavailable for device_id: {}", opened.error().text());
    return state::new_uuid_v4();
  }
  auto stored = store.read(kService, kDeviceIdEntry);
  if (stored && !stored->empty()) return known_device_id().remember(std::move(stored).value());
  if (!stored && !replaceable(stored.error())) {
    console::errf("⚠️ Keychain unavailable for device_id: {}", stored.error().text());
    return known_device_id().get_or(state::new_uuid_v4());
  }
  std::string id = state::new_uuid_v4();
  if (auto written = store.write(kService, kDeviceIdEntry, id); !written) {
    console::errf("⚠️ Failed to persist device_id: {}", written.error().text());
    return known_device_id().get_or(std::move(id));
  }
  return known_device_id().remember(std::move(id));
}

std::string get_or_create_file_device_id() {
  auto data_dir = get_data_dir();
  fs::path file = (data_dir ? *data_dir : fs::path(".")) / kDeviceIdFile;
  if (auto text = read_text_file(file)) return trim(*text);
  std::string id = state::new_uuid_v4();
  // Written whole or not at all: a file cut short would be read back as the id for good.
  (void)base::replace_file(file, id, 0600);
  return id;
}

}  // namespace vl::device
