#pragma once

#include <optional>
#include <string>

namespace vl::device {

// The machine's name: COMPUTERNAME, else HOSTNAME, else the system's host name; none when
// none of them can be read.
std::optional<std::string> get_host_name();

// "<name> (Linux)", the name being get_host_name(), else "Unknown Host".
std::string get_device_name();

// get_host_name(), else "Unknown-Device".
std::string get_device_name_or_unknown();

// The device id kept in the credential store (service "Vantrell", entry "device_id"),
// created when missing, empty or not text. Never fails. When the store cannot be read
// (locked keyring, no Secret Service) nothing is written; then, and when a write is
// refused, the answer is the id this process last read or made, so it holds for the run.
std::string get_or_create_device_id();

// The device id kept in "device_id.txt" in the data folder (or the working folder when
// that is unusable), created when the file cannot be read. Never fails.
std::string get_or_create_file_device_id();

}  // namespace vl::device
