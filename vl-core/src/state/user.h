#pragma once

// The signed-in user: `User` as the page hands it over (read only), with the organisation's
// settings, and `UserInfo` as the native side answers it (written only).
//
// A User carries an access token: never format one into a diagnostic line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/record.h"
#include "json/value.h"

namespace vl::state {

struct OrganizationSettings {
  std::uint64_t id = 0;
  std::uint64_t organisation_id = 0;
  std::string organisation_timezone;
  std::string week_starts_on;
  std::vector<std::string> weekly_off;
  std::string tracking_type;
  bool blur_screenshots = false;
  std::uint32_t call_timeout = 0;
  std::string approve_manual_time;
  std::string track_silent_time;
  bool autostart_tracking = false;
  bool use_schedules = false;
  bool use_project_and_tasks = false;
  bool manager_can_create_projects = false;
  bool manager_can_invite_users = false;
  bool manager_can_set_ratings = false;
  bool manager_can_setup_schedules = false;
  bool user_can_request_leave = false;
  bool user_can_see_preferences = false;
  std::string shift_length;
  std::string shift_start_time;
  std::string default_user_schedule_duration;
  std::string default_business_unit_schedule_duration;
  bool timezone_optimized_for_business_unit = false;
  std::string extra_work_hours_per_day;
  std::uint64_t late_hour_timestamp = 0;
  bool consider_weekend_work_as_wlb = false;
  std::string website_app_reporting;
  bool remove_query_params = false;
  bool run_as_system_admin = false;
  bool is_archived = false;
  std::string created_at;
  std::string updated_at;

  friend bool operator==(const OrganizationSettings&, const OrganizationSettings&) = default;
};

constexpr auto json_fields(json::Tag<OrganizationSettings>) {
  using R = OrganizationSettings;
  using json::field;
  return json::record(
      "OrganizationSettings", field("id", &R::id).size_count(),
      field("organisationId", &R::organisation_id).size_count(),
      field("organisationTimezone", &R::organisation_timezone),
      field("weekStartsOn", &R::week_starts_on), field("weeklyOff", &R::weekly_off),
      field("trackingType", &R::tracking_type), field("blurScreenshots", &R::blur_screenshots),
      field("callTimeout", &R::call_timeout), field("approveManualTime", &R::approve_manual_time),
      field("trackSilentTime", &R::track_silent_time),
      field("autostartTracking", &R::autostart_tracking), field("useSchedules", &R::use_schedules),
      field("useProjectAndTasks", &R::use_project_and_tasks),
      field("managerCanCreateProjects", &R::manager_can_create_projects),
      field("managerCanInviteUsers", &R::manager_can_invite_users),
      field("managerCanSetRatings", &R::manager_can_set_ratings),
      field("managerCanSetupSchedules", &R::manager_can_setup_schedules),
      field("userCanRequestLeave", &R::user_can_request_leave),
      field("userCanSeePreferences", &R::user_can_see_preferences),
      field("shiftLength", &R::shift_length), field("shiftStartTime", &R::shift_start_time),
      field("defaultUserScheduleDuration", &R::default_user_schedule_duration),
      field("defaultBusinessUnitScheduleDuration", &R::default_business_unit_schedule_duration),
      field("timezoneOptimizedForBusinessUnit", &R::timezone_optimized_for_business_unit),
      field("extraWorkHoursPerDay", &R::extra_work_hours_per_day),
      field("lateHourTimestamp", &R::late_hour_timestamp).size_count(),
      field("considerWeekendWorkAsWLB", &R::consider_weekend_work_as_wlb),
      field("websiteAppReporting", &R::website_app_reporting),
      field("removeQueryParams", &R::remove_query_params),
      field("runAsSystemAdmin", &R::run_as_system_admin), field("isArchived", &R::is_archived),
      field("createdAt", &R::created_at), field("updatedAt", &R::updated_at));
}

struct User {
  std::string id;
  std::uint64_t user_id = 0;
  std::string full_name;
  std::string email;
  std::optional<std::string> user_timezone;
  std::string access_level;
  std::string organisation;
  std::uint64_t organisation_id = 0;
  std::optional<OrganizationSettings> organization_settings;
  std::optional<std::string> access_token;

  friend bool operator==(const User&, const User&) = default;
};

constexpr auto json_fields(json::Tag<User>) {
  using R = User;
  using json::field;
  return json::record(
      "User", field("id", &R::id), field("userId", &R::user_id).size_count().alias("user_id"),
      field("fullName", &R::full_name).alias("full_name"), field("email", &R::email),
      field("userTimezone", &R::user_timezone).alias("user_timezone"),
      field("accessLevel", &R::access_level).alias("access_level"),
      field("organisation", &R::organisation),
      field("organisationId", &R::organisation_id).size_count().alias("organisation_id"),
      field("organizationSettings", &R::organization_settings).alias("organization_settings"),
      field("accessToken", &R::access_token).alias("access_token"));
}

// The user as the login answers carry it to the page.
struct UserInfo {
  std::int64_t user_id = 0;
  std::int64_t employee_id = 0;
  std::string full_name;
  std::string email;
  std::optional<std::string> user_timezone;
  std::string access_level;
  std::string organisation;
  std::int64_t organisation_id = 0;
  json::Value organisation_settings;     // as the server sent it; null when none
  json::Value video_recording_settings;  // as the server sent it; null when none

  friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

constexpr auto json_fields(json::Tag<UserInfo>) {
  using R = UserInfo;
  using json::field;
  return json::record(
      "UserInfo", field("userId", &R::user_id), field("employeeId", &R::employee_id),
      field("fullName", &R::full_name), field("email", &R::email),
      field("userTimezone", &R::user_timezone), field("accessLevel", &R::access_level),
      field("organisation", &R::organisation), field("organisationId", &R::organisation_id),
      field("organisationSettings", &R::organisation_settings),
      field("videoRecordingSettings", &R::video_recording_settings));
}

// Reads a User from a parsed value (object or array shape); errors carry no position.
Result<User, json::JsonError> deserialize_user(const json::Value& value);

// Appends the compact JSON object of a UserInfo.
void serialize_user_info(std::string& out, const UserInfo& info);

}  // namespace vl::state
