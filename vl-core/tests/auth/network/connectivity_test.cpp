#include "auth/network/connectivity.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/fake/env.h"
#include "testing/fake_service.h"

namespace vl::auth::network {
namespace {

using namespace std::chrono_literals;
using testing::FakeService;
using testing::Reply;

// Settings that never leave the machine: the service and the public endpoints are local.
NetworkSettings local_settings(std::vector<std::string> endpoints = {}) {
  NetworkSettings s;
  s.default_api_base_url = testing::closed_url();
  s.public_probe_endpoints = std::move(endpoints);
  s.ip_echo_url = testing::closed_url();
  s.health_timeout = 2s;
  s.public_probe_timeout = 1s;  // a black hole costs this; a loaded machine answers within it
  return s;
}

TEST(ApiHealth, StatusDecidesReachability) {
  FakeService service;
  platform::FakeEnv env({{"API_BASE_URL", service.url()}});
  struct Case {
    int status;
    bool reachable;
    const char* error;
  };
  const Case cases[] = {
      {200, true, nullptr},
      {204, true, nullptr},
      {404, true, nullptr},
      {401, false, "API returned status: 401 Unauthorized"},
      {500, false, "API returned status: 500 Internal Server Error"},
      {599, false, "API returned status: 599 <unknown status code>"},
  };
  for (const Case& c : cases) {
    service.on("GET", "/health", Reply{.status = c.status, .body = "{}"});
    console::Capture capture;
    ConnectivityStatus s = check_api_health(local_settings());
    SCOPED_TRACE(c.status);
    EXPECT_TRUE(s.is_online);
    EXPECT_EQ(s.api_reachable, c.reachable);
    EXPECT_TRUE(s.response_time_ms.has_value());
    if (c.error) {
      EXPECT_EQ(s.error, c.error);
      const std::string status_part =
          std::string(c.error).substr(std::string("API returned status: ").size());
      EXPECT_EQ(capture.out_lines(),
                std::vector<std::string>{"⚠️ API responded with status: " + status_part});
    } else {
      EXPECT_EQ(s.error, std::nullopt);
      EXPECT_TRUE(capture.lines().empty());
    }
  }
  auto seen = service.requests_to("/health");
  ASSERT_EQ(seen.size(), std::size(cases));
  EXPECT_EQ(seen[0].method, "GET");
}

// The head is the answer: a body that stalls after it, longer than the check's limit, leaves
// the service online and reachable.
TEST(ApiHealth, BodyThatStallsAfterTheHeadIsNotWaitedFor) {
  FakeService service;
  platform::FakeEnv env({{"API_BASE_URL", service.url()}});
  NetworkSettings settings = local_settings();
  settings.health_timeout = 1s;
  for (int status : {200, 503}) {
    service.on("GET", "/health",
               Reply{.status = status, .body = "{}", .piece_size = 1, .piece_delay = 60s});
    console::Capture capture;
    ConnectivityStatus s = check_api_health(settings);
    SCOPED_TRACE(status);
    EXPECT_TRUE(s.is_online);
    EXPECT_EQ(s.api_reachable, status == 200);
    ASSERT_TRUE(s.response_time_ms.has_value());
    EXPECT_LT(*s.response_time_ms, 60000u);
    if (status == 200)
      EXPECT_EQ(s.error, std::nullopt);
    else
      EXPECT_EQ(s.error, "API returned status: 503 Service Unavailable");
  }
}

TEST(ApiHealth, NoAnswerIsOfflineWithTheClientsError) {
  const std::string refused = testing::closed_url();
  testing::BlackHole hole;
  NetworkSettings settings = local_settings();
  settings.health_timeout = 250ms;
  for (const std::string& base : {refused, hole.url()}) {
    platform::FakeEnv env({{"API_BASE_URL", base}});
    console::Capture capture;
    ConnectivityStatus s = check_api_health(settings);
    SCOPED_TRACE(base);
    EXPECT_FALSE(s.is_online);
    EXPECT_FALSE(s.api_reachable);
    EXPECT_EQ(s.response_time_ms, std::nullopt);
    ASSERT_TRUE(s.error.has_value());
    ASSERT_TRUE(s.error->starts_with("Connection failed: ")) << *s.error;
    const std::string client_error = s.error->substr(std::string("Connection failed: ").size());
    EXPECT_EQ(capture.out_lines(),
              std::vector<std::string>{"❌ API is not reachable: " + client_error});
  }
  EXPECT_EQ(hole.accepted(), 1);
}

TEST(ApiHealth, BaseUrlComesFromTheEnvironmentUnchangedElseTheSetting) {
  FakeService service;
  service.on("GET", "/health", Reply{.status = 200});
  service.on("GET", "//health", Reply{.status = 200});
  NetworkSettings settings = local_settings();
  {
    platform::FakeEnv env({{"API_BASE_URL", service.url("/")}});
    EXPECT_TRUE(check_api_health(settings).api_reachable);
  }
  {
    platform::FakeEnv env;  // unset: the setting's default
    settings.default_api_base_url = service.url();
    EXPECT_TRUE(check_api_health(settings).api_reachable);
  }
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "//health");
  EXPECT_EQ(seen[1].path, "/health");
}

TEST(InternetProbe, StopsAtTheFirstAnswerWhateverItsStatus) {
  FakeService service;
  service.on("HEAD", "/one", Reply{.status = 403});
  service.on("HEAD", "/two", Reply{.status = 200});
  console::Capture capture;
  EXPECT_TRUE(check_internet_connectivity(
      local_settings({service.url("/one"), service.url("/two"), service.url("/three")})));
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "HEAD");
  EXPECT_EQ(seen[0].path, "/one");
  EXPECT_TRUE(capture.lines().empty());
}

TEST(InternetProbe, TriesEachEndpointInTurnUntilOneAnswers) {
  testing::BlackHole hole;
  FakeService service;
  service.on("HEAD", "/", Reply{.status = 503});
  // The first times out, the second refuses, the third answers.
  EXPECT_TRUE(check_internet_connectivity(
      local_settings({hole.url("/"), testing::closed_url("/"), service.url("/")})));
  EXPECT_EQ(hole.accepted(), 1);
  EXPECT_EQ(service.requests().size(), 1u);

  // Two that time out before the answer.
  testing::BlackHole hole2;
  service.clear_requests();
  EXPECT_TRUE(check_internet_connectivity(
      local_settings({hole.url("/"), hole2.url("/"), service.url("/")})));
  EXPECT_EQ(hole.accepted(), 2);
  EXPECT_EQ(hole2.accepted(), 1);
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST(InternetProbe, NoAnswerAnywhereIsOffline) {
  testing::BlackHole hole;
  console::Capture capture;
  EXPECT_FALSE(check_internet_connectivity(
      local_settings({testing::closed_url(), hole.url(), testing::closed_url()})));
  EXPECT_EQ(capture.out_lines(), std::vector<std::string>{"❌ No internet connection detected"});
}

TEST(NetworkStatusCommand, OfflineSkipsTheHealthCheck) {
  FakeService service;
  service.on("GET", "/health", Reply{.status = 200});
  platform::FakeEnv env({{"API_BASE_URL", service.url()}});
  console::Capture capture;
  ConnectivityStatus s = test_network_status(local_settings({testing::closed_url()}));
  EXPECT_EQ(s, (ConnectivityStatus{.is_online = false,
                                   .api_reachable = false,
                                   .response_time_ms = std::nullopt,
                                   .error = "No internet connection"}));
  EXPECT_TRUE(service.requests().empty());
}

TEST(NetworkStatusCommand, OnlineReportsTheHealthCheck) {
  FakeService internet;
  internet.on("HEAD", "/", Reply{.status = 200});
  FakeService api;
  api.on("GET", "/health", Reply{.status = 503});
  console::Capture capture;
  {
    platform::FakeEnv env({{"API_BASE_URL", api.url()}});
    ConnectivityStatus s = test_network_status(local_settings({internet.url("/")}));
    EXPECT_TRUE(s.is_online);
    EXPECT_FALSE(s.api_reachable);
    EXPECT_TRUE(s.response_time_ms.has_value());
    EXPECT_EQ(s.error, "API returned status: 503 Service Unavailable");
  }
  {
    // The service does not answer, yet the device is online.
    platform::FakeEnv env({{"API_BASE_URL", testing::closed_url()}});
    ConnectivityStatus s = test_network_status(local_settings({internet.url("/")}));
    EXPECT_TRUE(s.is_online);
    EXPECT_FALSE(s.api_reachable);
    EXPECT_EQ(s.response_time_ms, std::nullopt);
    ASSERT_TRUE(s.error.has_value());
    EXPECT_TRUE(s.error->starts_with("Connection failed: ")) << *s.error;
  }
}

TEST(TextCommands, AnswerTheirVerdicts) {
  FakeService service;
  service.on("HEAD", "/", Reply{.status = 200});
  service.on("GET", "/health", Reply{.status = 204});
  console::Capture capture;
  EXPECT_EQ(test_is_online(local_settings({service.url("/")})),
            "✅ Device is online - Internet connection detected");
  EXPECT_EQ(test_is_online(local_settings({testing::closed_url()})),
            "❌ Device is offline - No internet connection");

  platform::FakeEnv env({{"API_BASE_URL", service.url()}});
  const std::string reachable = test_api_connectivity(local_settings());
  EXPECT_TRUE(reachable.starts_with("✅ API is reachable!\nResponse time: ")) << reachable;
  EXPECT_TRUE(reachable.ends_with("ms")) << reachable;
  env.set("API_BASE_URL", testing::closed_url());
  EXPECT_TRUE(test_api_connectivity(local_settings())
                  .starts_with("❌ API is not reachable\nError: Connection failed: "));
}

TEST(TextCommands, ApiConnectivityText) {
  EXPECT_EQ(
      api_connectivity_text({.is_online = true, .api_reachable = true, .response_time_ms = 42}),
      "✅ API is reachable!\nResponse time: 42ms");
  EXPECT_EQ(api_connectivity_text({.is_online = true,
                                   .api_reachable = false,
                                   .response_time_ms = 7,
                                   .error = "API returned status: 500 Internal Server Error"}),
            "❌ API is not reachable\nError: API returned status: 500 Internal Server Error");
}

}  // namespace
}  // namespace vl::auth::network
