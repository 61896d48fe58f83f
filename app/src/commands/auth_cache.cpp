#include "commands/auth_cache.h"

#include <fmt/format.h>

#include "platform/clock.h"
#include "storage/user_cache.h"

namespace vl::commands {

namespace {

storage::CachedUser sample_user() {
  storage::CachedUser u;
  u.email = std::string(kSampleCacheEmail);
  u.user_id = 123;
  u.employee_id = 456;
  u.full_name = "Test User";
  u.user_timezone = "Asia/Kolkata";
  u.access_level = "user";
  u.organisation = "Test Company";
  u.organisation_id = 789;
  u.organisation_settings =
      json::Value::Object{{"setupCompleted", true}, {"enableScreenRecording", false}};
  u.video_recording_settings = json::Value::Object{{"organizationEnabled", false},
                                                   {"employeeEnabled", false},
                                                   {"chunkSize", "FIVE_MIN"},
                                                   {"effectiveEnabled", false}};
  u.cached_at = platform::clock().now().seconds;
  u.last_online_login = platform::clock().now().seconds;
  return u;
}

}  // namespace

rt::Task<Answer> test_save_user_cache(Call&) {
  auto job = []() -> Answer {
    if (auto saved = storage::save_cached_user(sample_user()); !saved) return Err{saved.error()};
    return json_text(std::string("✅ Test user cache saved!"));
  };
  return answer_blocking(std::move(job));
}

rt::Task<Answer> test_load_user_cache(Call&) {
  auto job = []() -> Answer {
    auto has = storage::has_cached_user(kSampleCacheEmail);
    if (!has) return Err{has.error()};
    if (!*has) return Err{"❌ No user cache found"};
    auto user = storage::load_cached_user(kSampleCacheEmail);
    if (!user) return Err{user.error()};
    return json_text(fmt::format("✅ User cache loaded!\nName: {}\nEmail: {}\nOrganisation: {}",
                                 user->full_name, user->email, user->organisation));
  };
  return answer_blocking(std::move(job));
}

rt::Task<Answer> test_clear_user_cache(Call&) {
  auto job = []() -> Answer {
    if (auto cleared = storage::clear_cached_user(kSampleCacheEmail); !cleared)
      return Err{cleared.error()};
    return json_text(std::string("✅ User cache cleared!"));
  };
  return answer_blocking(std::move(job));
}

}  // namespace vl::commands
