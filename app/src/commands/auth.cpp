#include "commands/auth.h"

namespace vl::commands {
namespace network = auth::network;

namespace {

// The probe runs where blocking is allowed; its result comes back to the task, answered by
// its record writer.
template <typename T>
rt::Task<Answer> probe(T (*body)(const network::NetworkSettings&),
                       network::NetworkSettings settings) {
  auto job = [body, settings = std::move(settings)] { return body(settings); };
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{joined.error()};
  co_return json_text(*joined);
}

}  // namespace

rt::Task<Answer> test_network_status(Call&, network::NetworkSettings settings) {
  return probe<network::ConnectivityStatus>(&network::test_network_status, std::move(settings));
}

rt::Task<Answer> test_is_online(Call&, network::NetworkSettings settings) {
  return probe<std::string>(&network::test_is_online, std::move(settings));
}

rt::Task<Answer> test_api_connectivity(Call&, network::NetworkSettings settings) {
  return probe<std::string>(&network::test_api_connectivity, std::move(settings));
}

}  // namespace vl::commands
