#include "shell/os_info.h"

#include <sys/utsname.h>

#include "device/identity.h"
#include "json/value.h"
#include "platform/env.h"

namespace vl::shell {

std::string bcp47_locale(std::string posix_locale) {
  posix_locale = posix_locale.substr(0, posix_locale.find_first_of(".@"));
  if (posix_locale == "C" || posix_locale == "POSIX") return {};
  for (char& c : posix_locale) {
    if (c == '_') c = '-';
  }
  return posix_locale;
}

OsInfo collect_os_info() {
  OsInfo info;
  info.platform = "linux";
  info.family = "unix";
  info.os_type = "linux";
  utsname names{};
  if (::uname(&names) == 0) {
    info.arch = names.machine;
    info.version = names.release;
  }
  info.hostname = device::get_host_name().value_or("");
  // The locale the C library would pick: LC_ALL, then LC_MESSAGES, then LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = platform::env().get(name);
    if (value && !value->empty()) {
      info.locale = bcp47_locale(*value);
      break;
    }
  }
  return info;
}

std::string os_info_script(const OsInfo& info) {
  const json::Value values(json::Value::Object{
      {"platform", json::Value(info.platform)},
      {"family", json::Value(info.family)},
      {"type", json::Value(info.os_type)},
      {"arch", json::Value(info.arch)},
      {"version", json::Value(info.version)},
      {"hostname", info.hostname.empty() ? json::Value() : json::Value(info.hostname)},
      {"locale", info.locale.empty() ? json::Value() : json::Value(info.locale)},
  });
  return "Object.defineProperty(window, \"__vlOsInfo\", {value: Object.freeze(" +
         json::dump(values) + "), enumerable: false});";
}

}  // namespace vl::shell
