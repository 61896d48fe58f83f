#pragma once

#include <string>

namespace vl::shell {

// The operating system's facts as the pages read them: the service puts them into every page
// before its scripts run, so no command is needed to ask for them.
struct OsInfo {
  std::string platform;  // "linux"
  std::string family;    // "unix"
  std::string os_type;   // "linux"
  std::string arch;      // "x86_64", "aarch64", ...
  std::string version;   // the kernel's release
  std::string hostname;  // empty when unknown
  std::string locale;    // BCP 47 form ("en-US"), empty when unknown
};

OsInfo collect_os_info();

// "en_US.UTF-8" -> "en-US"; "C", "POSIX" and empty -> empty.
std::string bcp47_locale(std::string posix_locale);

// The script that gives a page the facts (window.__vlOsInfo, read-only).
std::string os_info_script(const OsInfo& info);

}  // namespace vl::shell
