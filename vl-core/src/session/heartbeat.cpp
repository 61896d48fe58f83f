#include "session/heartbeat.h"

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <utility>

#include "auth/offline/token_store.h"
#include "device/identity.h"
#include "json/value.h"
#include "net/http.h"
#include "platform/console.h"
#include "rt/runtime.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/periods.h"

namespace vl::session {

namespace {

// HEARTBEAT_RUNNING changes together with the generation it belongs to, under this lock, so
// a start, a stop and a task's forced end never interleave halfway.
std::mutex g_transition;
std::uint64_t g_generation = 0;  // the generation of the last start

bool is_wanted(std::uint64_t generation) {
  std::lock_guard lock(g_transition);
  return HEARTBEAT_RUNNING.load() && g_generation == generation;
}

// A forced end of this generation's session: raise the flag for the page and stop. A task
// whose login has been followed by another one leaves the new session alone.
void end_by_force(std::uint64_t generation) {
  std::lock_guard lock(g_transition);
  if (g_generation != generation) return;
  console::err("⚠️ [HEARTBEAT] Force-logout detected from another device");
  FORCE_LOGOUT.store(true);
  HEARTBEAT_RUNNING.store(false);
}

bool is_force_ended(const std::string& body) {
  auto parsed = json::parse(body);
  if (!parsed) return false;
  const json::Value* code = parsed->find("code");
  return code && code->type() == json::Value::Type::String &&
         code->as_string() == "SESSION_FORCE_ENDED";
}

}  // namespace

Status<> send_heartbeat(const auth::network::NetworkSettings& settings) {
  const std::string base = auth::network::api_base_url(settings);
  auto tokens = auth::offline::load_offline_tokens();
  if (!tokens) return Err{fmt::format("No tokens: {}", tokens.error())};
  const std::string device_id = device::get_or_create_device_id();
  const bool is_tracking = state::TRACKING_REPORTED.load();

  auto client = net::Client::create({.timeout = kHeartbeatTimeout});
  if (!client) return Err{client.error()};
  const json::Value body =
      json::Value::Object{{"deviceId", device_id}, {"isTracking", is_tracking}};
  net::Request request{
      .method = net::Method::Post,
      .url = base + std::string(kHeartbeatPath),
      .headers = {{"Authorization", "Bearer " + tokens->access_token}},
      .body = net::json_body(json::dump(body)),
  };
  auto answer = client->send(request);
  if (!answer) return Err{answer.error().message};

  const int status = answer->status;
  if (status == 401) {
    if (is_force_ended(answer->body)) return Err{std::string(kForceEnded)};
    return Err{std::string("UNAUTHORIZED")};
  }
  if (status >= 200 && status <= 299) return ok_unit;
  return Err{fmt::format("Heartbeat HTTP {}", net::status_text(status))};
}

std::optional<rt::JoinHandle<void>> start_heartbeat(auth::network::NetworkSettings settings) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(g_transition);
    if (HEARTBEAT_RUNNING.exchange(true)) return std::nullopt;
    generation = ++g_generation;
  }
  rt::Runtime* runtime = rt::current();
  return rt::spawn(runtime ? *runtime : rt::shell(),
                   run_heartbeat(generation, std::move(settings)));
}

bool stop_heartbeat() {
  std::lock_guard lock(g_transition);
  return HEARTBEAT_RUNNING.exchange(false);
}

rt::Task<void> run_heartbeat(std::uint64_t generation, auth::network::NetworkSettings settings) {
  rt::Interval interval(state::periods().heartbeat);
  co_await interval.tick();  // due at once: no beat for it
  for (;;) {
    co_await interval.tick();
    if (!is_wanted(generation)) co_return;

    auto beat = rt::spawn_blocking([settings] { return send_heartbeat(settings); });
    auto joined = co_await beat.join();
    // The blocking pool went away (the process is ending): report it like any failure.
    Status<> outcome = joined ? std::move(*joined) : Status<>(Err{joined.error()});
    if (outcome) continue;
    if (outcome.error() == kForceEnded) {
      end_by_force(generation);
      co_return;
    }
    console::errf("⚠️ [HEARTBEAT] Failed: {}", outcome.error());
  }
}

bool check_force_logout() {
  bool expected = true;
  return FORCE_LOGOUT.compare_exchange_strong(expected, false);
}

}  // namespace vl::session
