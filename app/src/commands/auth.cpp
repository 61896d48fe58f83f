#include "commands/auth.h"

#include "json/text.h"

namespace vl::commands {
namespace network = auth::network;

namespace {

// The probe runs where blocking is allowed; its result comes back to the task.
template <typename T>
rt::Task<Answer> probe(T (*body)(const network::NetworkSettings&),
                       network::NetworkSettings settings, JsonText (*to_json)(const T&)) {
  auto job = [body, settings = std::move(settings)] { return body(settings); };
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{joined.error()};
  co_return to_json(*joined);
}

JsonText text_json(const std::string& text) { return json_text(text); }

}  // namespace

JsonText connectivity_json(const network::ConnectivityStatus& status) {
  std::string out;
  json::Writer w(out, false);
  w.begin_object();
  w.key("is_online");
  w.boolean(status.is_online);
  w.key("api_reachable");
  w.boolean(status.api_reachable);
  w.key("response_time_ms");
  if (status.response_time_ms) {
    w.integer(*status.response_time_ms);
  } else {
    w.null();
  }
  w.key("error");
  if (status.error) {
    w.string(*status.error);
  } else {
    w.null();
  }
  w.end_object();
  return JsonText{std::move(out)};
}

rt::Task<Answer> test_network_status(Call&, network::NetworkSettings settings) {
  return probe<network::ConnectivityStatus>(&network::test_network_status, std::move(settings),
                                            &connectivity_json);
}

rt::Task<Answer> test_is_online(Call&, network::NetworkSettings settings) {
  return probe<std::string>(&network::test_is_online, std::move(settings), &text_json);
}

rt::Task<Answer> test_api_connectivity(Call&, network::NetworkSettings settings) {
  return probe<std::string>(&network::test_api_connectivity, std::move(settings), &text_json);
}

}  // namespace vl::commands
