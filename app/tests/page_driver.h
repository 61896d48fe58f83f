#pragma once

// The test driver of test builds: a script run in a page of the real program.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "json/text.h"
#include "json/value.h"

namespace vl::testing {

// Runs `script`, the body of an async function, in the page of window `label` through the
// program's test driver at `socket`; the value it returns, or what went wrong.
inline std::variant<json::Value, std::string> run_in_page(const std::filesystem::path& socket,
                                                          std::string_view script,
                                                          std::string_view label = "main") {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("no socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::string("the driver does not answer");
  }
  std::string request = "{\"window\":";
  json::append_string(request, label);
  request += ",\"script\":";
  json::append_string(request, script);
  request += "}\n";
  std::string_view rest = request;
  while (!rest.empty()) {
    const ssize_t sent = ::write(fd, rest.data(), rest.size());
    if (sent <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  std::string answer;
  char buffer[4096];
  while (answer.empty() || answer.back() != '\n') {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  auto parsed = json::parse(answer);
  if (!parsed) return "unreadable answer: " + answer;
  if (const json::Value* error = parsed->find("error")) {
    return error->type() == json::Value::Type::String ? error->as_string() : answer;
  }
  const json::Value* value = parsed->find("value");
  return value ? *value : json::Value();
}

}  // namespace vl::testing
