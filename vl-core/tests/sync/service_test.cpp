#include "sync/service.h"

#include "json/value.h"
#include "sync/auth_token.h"
#include "sync_fixture.h"

namespace vl::sync::test {
namespace {

using SyncService_ = SyncFixture;

rt::Task<SyncStats> stats_of(SyncService service) {
  auto guard = co_await service.stats->read();
  co_return *guard;
}

rt::Task<std::optional<std::string>> token_of(SyncService service) {
  auto guard = co_await service.auth_token->read();
  co_return *guard;
}

rt::Task<bool> service_installed() {
  auto slot = co_await SYNC_SERVICE->read();
  co_return slot->has_value();
}

rt::Task<SyncConfig> config_of(SyncService service) {
  auto guard = co_await service.config->read();
  co_return *guard;
}

TEST_F(SyncService_, DefaultConfigurationFollowsTheEnvironment) {
  SyncConfig config = default_sync_config();
  EXPECT_EQ(config.api_base_url, server_.url());
  EXPECT_EQ(config.api_endpoint, "/api/v1/logs/bulk-upload/desktop-activity");
  EXPECT_EQ(config.sync_interval_minutes, 5u);
  EXPECT_EQ(config.batch_size, 50u);
  EXPECT_EQ(config.max_retries, 3u);
  EXPECT_EQ(config.retry_delay_seconds, 5u);
  EXPECT_EQ(config.cleanup_days, 30);
  EXPECT_TRUE(config.enabled);
  EXPECT_EQ(config.parallel_uploads, 1u);
  EXPECT_EQ(config.auth_method, AuthMethod::BearerToken);
  env_.unset("API_BASE_URL");
  EXPECT_EQ(default_sync_config().api_base_url, "http://localhost:5000");
}

TEST_F(SyncService_, StatisticsDescribeTheMomentOfCreation) {
  EXPECT_EQ(serialize_sync_stats(run(get_sync_stats()).value()), "null");

  add_interval("i1", kSessionA, 1'700'000'000);
  add_interval("i2", kSessionA, 1'700'000'060);
  add_interval("other", kSessionA, 1'700'000'060, "43");
  exec("UPDATE activity_intervals SET synced_to_server = 1 WHERE id = 'i1'");
  add_visit("v1", kSessionA, 1'700'000'010);
  exec(
      "INSERT INTO session_summaries (session_id, user_id, org_id, device_id, device_name, "
      "start_time, created_at, updated_at) VALUES ('s', '42', '7', 'd', 'n', 1, 1, 1)");
  set_bound("1700000000");
  install_service(/*enabled=*/false);

  const char* at_creation =
      R"({"total_intervals":2,"total_browser_events":1,"total_sessions":1,)"
      R"("unsynced_intervals":1,"unsynced_browser_events":1,"unsynced_sessions":0,)"
      R"("last_sync":"2023-11-14T22:13:20+00:00","is_online":true,"is_syncing":false,)"
      R"("sync_errors":0,"next_sync_in":0})";
  auto stats = run(get_sync_stats());
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(serialize_sync_stats(*stats), at_creation);

  // Rows written later change nothing.
  add_interval("i3", kSessionB, 1'700'000'120);
  EXPECT_EQ(serialize_sync_stats(run(get_sync_stats()).value()), at_creation);
}

TEST_F(SyncService_, StatisticsWithoutUserOrDatabaseAreZero) {
  log_out();
  add_interval("i1", kSessionA, 1'700'000'000);
  set_bound("12");
  auto nobody = run(load_initial_sync_stats(&pool()));
  EXPECT_EQ(nobody.total_intervals, 0);
  EXPECT_FALSE(nobody.last_sync);
  EXPECT_TRUE(nobody.is_online);

  // This process never opened its own database.
  log_in(42, 7, "ada@example.test");
  auto no_database = run(load_initial_sync_stats(nullptr));
  SyncStats zero;
  zero.is_online = true;
  EXPECT_EQ(no_database, zero);
}

TEST_F(SyncService_, FirstTickIsImmediateAndPassesCountInTheStatistics) {
  store_token();
  add_interval("i1", kSessionA, 1'700'000'000);
  // The period is an hour: only the immediate first tick can send anything here.
  SyncService service = install_service();
  start_sync_service(service);
  ASSERT_TRUE(eventually([&] { return unsynced_intervals() == "0"; }));
  ASSERT_TRUE(eventually([&] { return !run(stats_of(service)).is_syncing; }));

  SyncStats stats = run(stats_of(service));
  EXPECT_EQ(stats.last_sync, "2027-01-15T08:00:00+00:00");
  EXPECT_EQ(stats.sync_errors, 0);
  EXPECT_EQ(uploads().size(), 1u);
  EXPECT_TRUE(console_.contains("📤 Starting background sync service..."));
  EXPECT_TRUE(console_.contains("📤 Starting sync..."));
}

TEST_F(SyncService_, DisabledServiceRunsNoLoop) {
  store_token();
  add_interval("i1", kSessionA, 1'700'000'000);
  periods_.value().sync_minute = 1ms;
  SyncService service = install_service(/*enabled=*/false);
  start_sync_service(service);
  EXPECT_TRUE(console_.contains("📤 Sync service disabled"));

  // Switching it on later starts nothing either.
  SyncConfig on = default_sync_config();
  EXPECT_EQ(run(update_sync_config(on)).value_or("?"), "Configuration updated successfully");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(uploads().empty());
  EXPECT_FALSE(console_.contains("📤 Starting sync..."));
}

// The token is looked up when the service has none, kept, replaced and dropped through
// set_auth_token; failed passes count as errors, a missing token does not.
TEST_F(SyncService_, TokenIsCachedUntilReplacedOrCleared) {
  answer_uploads(500, "down");  // rows stay unsent, so every pass uploads again
  add_interval("i1", kSessionA, 1'700'000'000);
  periods_.value().sync_minute = 20ms;
  SyncService service = install_service();
  start_sync_service(service);

  ASSERT_TRUE(eventually([&] {
    return console_.contains(
        "📤 Sync error: Valid JWT access token not found. Please log in again.");
  }));
  EXPECT_EQ(run(stats_of(service)).sync_errors, 0);

  const std::string first = store_token();
  ASSERT_TRUE(eventually([&] { return uploads().size() >= 2; }));
  ASSERT_TRUE(platform::credential_store().remove("Vantrell", "access_token").ok());
  const std::size_t seen = uploads().size();
  ASSERT_TRUE(eventually([&] { return uploads().size() >= seen + 2; }));
  for (const std::string& header : upload_tokens()) EXPECT_EQ(header, "Bearer " + first);
  EXPECT_EQ(count_lines("✅ Using token from"), 1);
  EXPECT_GE(run(stats_of(service)).sync_errors, 2);
  EXPECT_FALSE(run(stats_of(service)).last_sync);
  EXPECT_TRUE(console_.contains("📤 Sync error: All 1 sessions failed to sync"));

  run(set_auth_token(std::string("handed-over")));
  ASSERT_TRUE(eventually([&] { return upload_tokens().back() == "Bearer handed-over"; }));

  // Cleared: the next turn looks the token up again.
  const std::string second = store_token(7200);
  run(set_auth_token(std::nullopt));
  ASSERT_TRUE(eventually([&] { return upload_tokens().back() == "Bearer " + second; }));
  EXPECT_EQ(count_lines("✅ Using token from"), 2);
}

TEST_F(SyncService_, NewSettingsApplyFromTheNextTurn) {
  store_token();
  testing::FakeService other;
  other.on("POST", kActivityUploadEndpoint, testing::Reply{.status = 200});
  answer_uploads(500, "down");
  add_interval("i1", kSessionA, 1'700'000'000);
  periods_.value().sync_minute = 20ms;
  SyncService service = install_service();
  start_sync_service(service);
  ASSERT_TRUE(eventually([&] { return !uploads().empty(); }));

  SyncConfig moved = default_sync_config();
  moved.api_base_url = other.url();
  moved.sync_interval_minutes = 100000;  // the running loop keeps its period
  moved.enabled = false;                 // and keeps running
  EXPECT_EQ(run(update_sync_config(moved)).value_or("?"), "Configuration updated successfully");
  ASSERT_TRUE(eventually([&] { return unsynced_intervals() == "0"; }));
  EXPECT_EQ(other.requests_to(kActivityUploadEndpoint).size(), 1u);
}

TEST_F(SyncService_, UpdateWithoutServiceFails) {
  auto r = run(update_sync_config(default_sync_config()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Sync service not initialized");
  // set_auth_token without a service does nothing and does not fail: no service appears and
  // the token is kept nowhere, so a service made later has none.
  run(set_auth_token(std::string("t")));
  EXPECT_FALSE(run(service_installed()));
  EXPECT_EQ(run(token_of(install_service(/*enabled=*/false))), std::nullopt);
}

TEST_F(SyncService_, AConfigurationMissingAKeyIsRefused) {
  auto full =
      json::parse(R"({"api_base_url":"http://x","api_endpoint":"/e","sync_interval_minutes":5,)"
                  R"("batch_size":50,"max_retries":3,"retry_delay_seconds":5,"cleanup_days":30,)"
                  R"("enabled":true,"parallel_uploads":1,"auth_method":"Cookie"})");
  ASSERT_TRUE(full.ok());
  auto read = read_sync_config(*full);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->auth_method, AuthMethod::Cookie);

  json::Value partial = *full;
  partial.as_object().erase("parallel_uploads");
  auto refused = read_sync_config(partial);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "missing field `parallel_uploads`");
}

TEST_F(SyncService_, InitializeInstallsAServiceOnTheProcessDatabase) {
  auto answer = run(initialize_sync_service());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "Sync service initialized");
  EXPECT_TRUE(console_.contains("✅ Sync service initialized successfully"));
  auto installed = run(installed_sync_service());
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->pool, nullptr);
  EXPECT_EQ(run(config_of(*installed)).api_base_url, server_.url());
}

}  // namespace
}  // namespace vl::sync::test
