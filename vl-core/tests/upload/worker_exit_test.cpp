// The program ends while a file is on its way: the runtimes stop (as the program's exit stops
// them) with the server still answering. Its own binary, since the runtimes stop for good.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/env.h"
#include "queue_db.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"
#include "upload/api_client.h"
#include "upload/worker.h"

namespace vl::upload {
namespace {

using namespace std::chrono_literals;

class WorkerExitTest : public test::QueueDb {};

TEST_F(WorkerExitTest, AFileTheServerTookWhileTheProgramEndedIsNotSentAgain) {
  testing::FakeService service;
  service.on(
      "POST", kMediaUploadPath,
      testing::Reply{
          .status = 200,
          .body = R"({"success":true,"data":{"id":1,"url":"https://cdn.test/x","type":"image",)"
                  R"("fileName":"x","uploadedAt":1}})",
          .headers = {{"Connection", "close"}},  // nothing left open to wait for at the end
          .delay = 1s});
  platform::FakeCredentialStore store;
  platform::FakeEnv env{{{"ACCESS_TOKEN", testing::make_jwt(R"({"sub":"7"})")},
                         {"VL_MEDIA_DIR", (dir_ / "media").string()}}};
  state::ScopedPeriods periods{state::fast_periods()};
  console::Capture console;
  state::User user;
  user.user_id = 7;
  user.organisation_id = 3;
  *state::CURRENT_USER->lock() = user;

  const UploadJob j = job("a.webp");
  const std::int64_t id = add(j);
  UploadWorker worker(pool(), service.url(), std::make_shared<PendingCount>(1));
  auto cycle = rt::spawn(rt::upload(), worker.run_upload_cycle());
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (service.requests_to(kMediaUploadPath).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the upload never reached the server";
    std::this_thread::sleep_for(10ms);
  }

  // The answer comes a second later; the runtimes are stopped meanwhile, as at the exit.
  ASSERT_TRUE(rt::shutdown(30s));

  EXPECT_EQ(service.requests_to(kMediaUploadPath).size(), 1u);
  // What the server accepted is settled, so the next start finds nothing to send again.
  EXPECT_FALSE(std::filesystem::exists(j.file_path));
  EXPECT_EQ(state(id), "<no row>");
  *state::CURRENT_USER->lock() = std::nullopt;
}

}  // namespace
}  // namespace vl::upload
