#include "state/user.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "commands_answers/login_result.h"
#include "fixtures.h"
#include "json/args.h"
#include "json/value.h"
#include "state/current_user.h"

namespace vl::records_test {
namespace {

using state::User;

const std::vector<std::string> kSettingsKeys = {"id",
                                                "organisationId",
                                                "organisationTimezone",
                                                "weekStartsOn",
                                                "weeklyOff",
                                                "trackingType",
                                                "blurScreenshots",
                                                "callTimeout",
                                                "approveManualTime",
                                                "trackSilentTime",
                                                "autostartTracking",
                                                "useSchedules",
                                                "useProjectAndTasks",
                                                "managerCanCreateProjects",
                                                "managerCanInviteUsers",
                                                "managerCanSetRatings",
                                                "managerCanSetupSchedules",
                                                "userCanRequestLeave",
                                                "userCanSeePreferences",
                                                "shiftLength",
                                                "shiftStartTime",
                                                "defaultUserScheduleDuration",
                                                "defaultBusinessUnitScheduleDuration",
                                                "timezoneOptimizedForBusinessUnit",
                                                "extraWorkHoursPerDay",
                                                "lateHourTimestamp",
                                                "considerWeekendWorkAsWLB",
                                                "websiteAppReporting",
                                                "removeQueryParams",
                                                "runAsSystemAdmin",
                                                "isArchived",
                                                "createdAt",
                                                "updatedAt"};

const char* kSettingsJson =
    R"({"id":3,"organisationId":7,"organisationTimezone":"Europe/Berlin","weekStartsOn":"MONDAY",)"
    R"("weeklyOff":["SATURDAY","SUNDAY"],"trackingType":"AUTO","blurScreenshots":true,)"
    R"("callTimeout":30,"approveManualTime":"YES","trackSilentTime":"NO",)"
    R"("autostartTracking":false,"useSchedules":true,"useProjectAndTasks":true,)"
    R"("managerCanCreateProjects":false,"managerCanInviteUsers":true,)"
    R"("managerCanSetRatings":false,"managerCanSetupSchedules":true,)"
    R"("userCanRequestLeave":true,"userCanSeePreferences":false,"shiftLength":"8",)"
    R"("shiftStartTime":"09:00","defaultUserScheduleDuration":"8h",)"
    R"("defaultBusinessUnitScheduleDuration":"8h","timezoneOptimizedForBusinessUnit":false,)"
    R"("extraWorkHoursPerDay":"2","lateHourTimestamp":1700000000,)"
    R"("considerWeekendWorkAsWLB":true,"websiteAppReporting":"FULL","removeQueryParams":true,)"
    R"("runAsSystemAdmin":false,"isArchived":false,"createdAt":"2023-01-01",)"
    R"("updatedAt":"2023-06-01"})";

json::Value user_value() {
  std::string text =
      fmt::format(R"({{"id":"u-1","userId":42,"fullName":"Ada L","email":"ada@example.test",)"
                  R"("userTimezone":"Europe/Berlin","accessLevel":"EMPLOYEE","organisation":"Org",)"
                  R"("organisationId":7,"organizationSettings":{},"accessToken":"tok"}})",
                  kSettingsJson);
  return json::parse(text).value();
}

User expected_user() {
  auto settings = json::read_json_text<state::OrganizationSettings>(kSettingsJson);
  EXPECT_TRUE(settings.ok());
  User u;
  u.id = "u-1";
  u.user_id = 42;
  u.full_name = "Ada L";
  u.email = "ada@example.test";
  u.user_timezone = "Europe/Berlin";
  u.access_level = "EMPLOYEE";
  u.organisation = "Org";
  u.organisation_id = 7;
  u.organization_settings = *settings;
  u.access_token = "tok";
  return u;
}

json::Value::Object& members(json::Value& v) { return v.as_object(); }
json::Value::Object& settings_of(json::Value& v) {
  return members(v).find("organizationSettings")->second.as_object();
}

TEST(UserRecord, ReadsBothSpellings) {
  auto camel = state::deserialize_user(user_value());
  ASSERT_TRUE(camel.ok()) << camel.error().text();
  EXPECT_EQ(*camel, expected_user());
  EXPECT_EQ(camel->organization_settings->weekly_off,
            (std::vector<std::string>{"SATURDAY", "SUNDAY"}));
  EXPECT_EQ(camel->organization_settings->call_timeout, 30u);
  EXPECT_TRUE(camel->organization_settings->consider_weekend_work_as_wlb);

  const std::pair<const char*, const char*> aliases[] = {
      {"userId", "user_id"},
      {"fullName", "full_name"},
      {"userTimezone", "user_timezone"},
      {"accessLevel", "access_level"},
      {"organisationId", "organisation_id"},
      {"organizationSettings", "organization_settings"},
      {"accessToken", "access_token"}};
  json::Value snake = user_value();
  for (auto [camel_key, snake_key] : aliases) {
    auto node = members(snake).extract(camel_key);
    node.key() = snake_key;
    members(snake).insert(std::move(node));
    auto mixed = state::deserialize_user(snake);
    ASSERT_TRUE(mixed.ok()) << snake_key << ": " << mixed.error().text();
    EXPECT_EQ(*mixed, expected_user()) << snake_key;
  }
}

struct Edit {
  std::vector<std::pair<std::string, json::Value>> set;
  std::vector<std::string> erase;
};

TEST(UserRecord, ReaderCases) {
  const std::pair<Edit, std::string> cases[] = {
      {{{{"user_id", 42}}, {}}, "duplicate field `userId`"},
      {{{{"organisation_id", 8}}, {}}, "duplicate field `organisationId`"},
      {{{{"userTimezone", nullptr}, {"user_timezone", "UTC"}}, {}},
       "duplicate field `userTimezone`"},
      {{{{"access_token", nullptr}}, {}}, "duplicate field `accessToken`"},
      {{{{"UserId", 42}}, {"userId"}}, "missing field `userId`"},
      {{{{"id", 5}}, {}}, "invalid type: integer `5`, expected a string"},
      {{{}, {"id", "fullName"}}, "missing field `id`"},
      {{{}, {"fullName", "email"}}, "missing field `fullName`"},
      {{{{"userId", -1}}, {}}, "invalid value: integer `-1`, expected usize"},
      {{{{"userId", 7.0}}, {}}, "invalid type: floating point `7.0`, expected usize"},
      {{{{"userId", "7"}}, {}}, R"(invalid type: string "7", expected usize)"},
      {{{{"organizationSettings", "x"}}, {}},
       R"(invalid type: string "x", expected struct OrganizationSettings)"},
      {{{{"organizationSettings", json::Value::Array{}}}, {}},
       "invalid length 0, expected struct OrganizationSettings with 33 elements"},
  };
  for (const auto& [edit, error] : cases) {
    json::Value v = user_value();
    for (const auto& k : edit.erase) members(v).erase(k);
    for (const auto& [k, val] : edit.set) members(v).insert_or_assign(k, val);
    auto r = state::deserialize_user(v);
    ASSERT_FALSE(r.ok()) << error;
    EXPECT_EQ(r.error().text(), error);
  }
}

TEST(UserRecord, AbsentOptionalsAndOtherShapes) {
  json::Value v = user_value();
  members(v).insert_or_assign("userTimezone", nullptr);
  members(v).insert_or_assign("organizationSettings", nullptr);
  members(v).erase("accessToken");
  members(v).insert_or_assign("userId", std::numeric_limits<std::uint64_t>::max());
  auto r = state::deserialize_user(v);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->user_timezone, std::nullopt);
  EXPECT_EQ(r->organization_settings, std::nullopt);
  EXPECT_EQ(r->access_token, std::nullopt);
  EXPECT_EQ(r->user_id, std::numeric_limits<std::uint64_t>::max());

  // Settings under the other organisation spelling are an unknown key.
  json::Value s = user_value();
  auto node = members(s).extract("organizationSettings");
  node.key() = "organisationSettings";
  members(s).insert(std::move(node));
  EXPECT_EQ(state::deserialize_user(s)->organization_settings, std::nullopt);

  // The shape the native side answers is no User.
  auto info =
      json::parse(R"({"userId":1,"employeeId":2,"fullName":"A","email":"e","userTimezone":null,)"
                  R"("accessLevel":"x","organisation":"o","organisationId":3,)"
                  R"("organisationSettings":{"a":1},"videoRecordingSettings":null})");
  EXPECT_EQ(state::deserialize_user(*info).error().text(), "missing field `id`");

  // Array shape: ten values, nulls only where the field is optional.
  auto array = json::parse(fmt::format(
      R"(["u-1",42,"Ada L","ada@example.test","Europe/Berlin","EMPLOYEE","Org",7,{},"tok"])",
      kSettingsJson));
  auto from_array = state::deserialize_user(*array);
  ASSERT_TRUE(from_array.ok()) << from_array.error().text();
  EXPECT_EQ(*from_array, expected_user());
  EXPECT_EQ(state::deserialize_user(*json::parse(R"(["u",1,"n","e",null,"l","o",2,null])"))
                .error()
                .text(),
            "invalid length 9, expected struct User with 10 elements");
}

TEST(UserRecord, SetLoginStatusArgument) {
  auto call = [](const char* args) {
    return json::optional_arg<User>(json::parse(args).value(), "set_login_status", "user");
  };
  EXPECT_EQ(call("{}").value(), std::nullopt);
  EXPECT_EQ(call(R"({"user":null})").value(), std::nullopt);
  EXPECT_EQ(call(R"({"user":"x"})").error(),
            R"(invalid args `user` for command `set_login_status`: invalid type: string "x", )"
            R"(expected struct User)");
  EXPECT_EQ(call(R"({"user":true})").error(),
            "invalid args `user` for command `set_login_status`: invalid type: boolean `true`, "
            "expected struct User");
}

TEST(OrganizationSettings, EveryKeyRequiredAndTyped) {
  for (const std::string& key : kSettingsKeys) {
    json::Value without = user_value();
    settings_of(without).erase(key);
    EXPECT_EQ(state::deserialize_user(without).error().text(),
              fmt::format("missing field `{}`", key));

    json::Value null = user_value();
    settings_of(null).insert_or_assign(key, nullptr);
    std::string error = state::deserialize_user(null).error().text();
    EXPECT_TRUE(error.starts_with("invalid type: null, expected ")) << key << ": " << error;
  }

  const std::pair<std::pair<const char*, json::Value>, std::string> cases[] = {
      {{"callTimeout", 4294967295u}, ""},
      {{"callTimeout", 4294967296u}, "invalid value: integer `4294967296`, expected u32"},
      {{"callTimeout", -1}, "invalid value: integer `-1`, expected u32"},
      {{"callTimeout", 30.5}, "invalid type: floating point `30.5`, expected u32"},
      {{"callTimeout", true}, "invalid type: boolean `true`, expected u32"},
      {{"weeklyOff", json::Value::Array{}}, ""},
      {{"weeklyOff", json::Value::Array{1}}, "invalid type: integer `1`, expected a string"},
      {{"weeklyOff", nullptr}, "invalid type: null, expected a sequence"},
      {{"shiftLength", 8}, "invalid type: integer `8`, expected a string"},
      {{"blurScreenshots", 1}, "invalid type: integer `1`, expected a boolean"},
      {{"lateHourTimestamp", -2}, "invalid value: integer `-2`, expected usize"},
      {{"organisation_id", 7}, ""},  // unknown inside the settings: skipped
  };
  for (const auto& [edit, error] : cases) {
    json::Value v = user_value();
    settings_of(v).insert_or_assign(edit.first, edit.second);
    auto r = state::deserialize_user(v);
    if (error.empty())
      EXPECT_TRUE(r.ok()) << edit.first << ": " << r.error().text();
    else
      EXPECT_EQ(r.ok() ? "<read>" : r.error().text(), error) << edit.first;
  }

  json::Value alias_only = user_value();
  settings_of(alias_only).erase("organisationId");
  settings_of(alias_only).insert_or_assign("organisation_id", 7);
  EXPECT_EQ(state::deserialize_user(alias_only).error().text(), "missing field `organisationId`");
}

state::UserInfo user_info() {
  state::UserInfo info;
  info.user_id = -5;
  info.employee_id = 9;
  info.full_name = "Ada \"L\"";
  info.email = "ada@example.test";
  info.access_level = "EMPLOYEE";
  info.organisation = "Org";
  info.organisation_id = 7;
  info.organisation_settings = json::parse(R"({"b":1,"a":[true]})").value();
  return info;
}

constexpr std::string_view kUserInfoJson =
    R"({"userId":-5,"employeeId":9,"fullName":"Ada \"L\"","email":"ada@example.test",)"
    R"("userTimezone":null,"accessLevel":"EMPLOYEE","organisation":"Org","organisationId":7,)"
    R"("organisationSettings":{"a":[true],"b":1},"videoRecordingSettings":null})";

TEST(UserInfo, WritesTenMembersInOrder) {
  std::string out = "x";
  state::serialize_user_info(out, user_info());
  EXPECT_EQ(out, "x" + std::string(kUserInfoJson));
}

TEST(LoginResult, WritesSnakeCaseAroundTheCamelCaseUser) {
  commands_answers::LoginResult r;
  r.mode = "offline";
  r.user = user_info();
  r.access_token = "a";
  r.expires_in = -1;
  EXPECT_EQ(commands_answers::serialize_login_result(r),
            R"({"success":true,"mode":"offline","user":)" + std::string(kUserInfoJson) +
                R"(,"access_token":"a","refresh_token":null,"expires_in":-1,"message":null,)"
                R"("today_total_seconds":null})");
  r.message = "Logged in offline. Session valid for 6 days.";
  r.today_total_seconds = -3;
  EXPECT_TRUE(commands_answers::serialize_login_result(r).ends_with(
      R"("message":"Logged in offline. Session valid for 6 days.","today_total_seconds":-3})"));
}

TEST(CurrentUser, CopiesAndRowStamps) {
  *state::CURRENT_USER->lock() = std::nullopt;
  EXPECT_EQ(state::get_current_user().value(), std::nullopt);
  EXPECT_EQ(state::get_user_and_org_ids(), (std::pair<std::string, std::string>{"", ""}));

  User u = expected_user();
  u.organisation_id = std::numeric_limits<std::uint64_t>::max();
  *state::CURRENT_USER->lock() = u;
  EXPECT_EQ(state::get_user_and_org_ids(),
            (std::pair<std::string, std::string>{"42", "18446744073709551615"}));
  auto copy = state::get_current_user();
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(copy->has_value());
  (*copy)->email = "changed";
  EXPECT_EQ((*state::CURRENT_USER->lock())->email, "ada@example.test");
  EXPECT_EQ(**copy, [&] {
    User changed = u;
    changed.email = "changed";
    return changed;
  }());
  *state::CURRENT_USER->lock() = std::nullopt;
}

}  // namespace
}  // namespace vl::records_test
