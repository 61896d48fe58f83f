#include "config/capabilities.h"

#include <fmt/format.h>

#include <array>
#include <initializer_list>

namespace vl::config {
namespace {

// Every application command the pages may call. Three commands of the table are left out on
// purpose: set_tracking_state, store_activity_data and update_sync_config stay native-only.
constexpr std::array kAppCommands = {
    // application shell
    "get_settings", "save_settings", "get_project", "save_project", "get_task", "save_task",
    "get_tracking_status", "get_recording_status", "is_logged_in", "enable_autostart",
    "disable_autostart", "is_autostart_enabled", "get_app_version", "get_system_boot_time",
    "open_system_settings", "probe_screen_recording_permission", "minimize_to_tray",
    "check_network_status", "debug_environment_variables", "clear_all_expired_caches", "quit_app",
    "check_for_updates", "download_and_install_update",
    // activity monitor
    "start_new_session", "end_current_session", "get_session_stats", "get_recent_intervals",
    "get_productivity_insights", "get_system_idle_seconds",
    // time tracking
    "start_tracking_users_activity", "stop_tracking_users_activity",
    "pause_tracking_users_activity", "resume_tracking_users_activity", "start_break_tracking",
    "end_break_tracking", "get_break_status", "check_break_on_startup", "get_live_today_total",
    "get_today_total_time", "get_today_break_time_cmd", "save_current_session_time",
    "get_today_time_breakdown", "get_all_time_stats", "get_time_tracking_range",
    "get_project_time_today", "get_task_time_today", "check_force_logout", "start_countdown",
    "hide_countdown",
    // authentication
    "login_desktop_offline", "test_force_offline_login", "get_desktop_auth_status",
    "refresh_desktop_tokens", "refresh_token_if_needed", "set_login_status", "logout_desktop",
    "set_access_token", "clear_access_token", "debug_token_status", "test_network_status",
    "test_is_online", "test_api_connectivity", "test_save_tokens", "test_load_tokens",
    "test_clear_tokens", "test_save_user_cache", "test_load_user_cache", "test_clear_user_cache",
    "save_me_cache", "save_projects_cache", "save_breaks_cache", "get_me_cache",
    "get_projects_cache", "get_breaks_cache", "is_me_cache_valid", "is_projects_cache_valid",
    "is_breaks_cache_valid", "clear_me_cache", "clear_projects_cache", "clear_breaks_cache",
    // synchronisation
    "force_sync_now", "force_sync_now_debug", "perform_silent_sync", "prepare_app_shutdown",
    "start_background_auto_sync", "stop_background_auto_sync", "get_sync_stats",
    "get_sync_memory_status", "reset_sync_state", "debug_sync_payload", "debug_sync_timestamps",
    "debug_user_context", "test_api_connection", "test_actual_api_call"};

struct Area {
  const char* name;
  std::initializer_list<const char*> commands;
};

// The shell's services and core areas as granted to the pages. Core areas are keyed without
// their "core:" prefix. The operating-system information service grants nothing: the page
// reads the platform facts the service injects.
const std::initializer_list<Area> kServiceAreas = {
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"window",
     {// read-only queries (default set)
      "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
      "is_always_on_top", "title", "current_monitor", "primary_monitor", "monitor_from_point",
      "available_monitors", "cursor_position", "theme", "activity_name", "scene_identifier",
      "internal_toggle_maximize",
      // operations granted beyond it
      "center", "close", "create", "hide", "set_always_on_top", "set_focus",
      "set_ignore_cursor_events", "set_position", "set_skip_taskbar", "show"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size"}},
    {"app", {"version", "name", "identifier", "default_window_icon"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"resources", {"close"}},
    {"menu", {"new", "append", "prepend", "insert", "remove", "items", "get", "popup"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible"}},
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"notification",
     {"notify", "show", "batch", "cancel", "cancel_all", "is_permission_granted",
      "request_permission", "register_action_types", "register_listener", "get_pending",
      "get_active", "remove_active", "create_channel", "delete_channel", "list_channels"}},
    {"opener", {"open_url", "reveal_item_in_dir", "open_path"}},
    {"store",
     {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys", "values",
      "entries", "length", "reload", "save"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
    {"macos-permissions",
     {"check_accessibility_permission", "request_accessibility_permission",
      "check_full_disk_access_permission", "request_full_disk_access_permission",
      "check_screen_recording_permission", "request_screen_recording_permission",
      "check_microphone_permission", "request_microphone_permission", "check_camera_permission",
      "request_camera_permission", "check_input_monitoring_permission",
      "request_input_monitoring_permission"}},
};

Grant both_windows() { return Grant{.local_only = true, .window_patterns = {"countdown", "main"}}; }

}  // namespace

bool pattern_matches(std::string_view pattern, std::string_view text) {
  // Iterative glob with backtracking to the last "*".
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void Capabilities::grant(std::string command, Grant grant) {
  allowed_[std::move(command)].push_back(std::move(grant));
}

Status<> Capabilities::check(std::string_view command, std::string_view window_label,
                             bool local_origin) const {
  if (auto it = allowed_.find(command); it != allowed_.end()) {
    for (const Grant& grant : it->second) {
      if (grant.local_only && !local_origin) continue;
      for (const std::string& pattern : grant.window_patterns) {
        if (pattern_matches(pattern, window_label)) return ok_unit;
      }
    }
  }
  return Err{fmt::format("Command {} not allowed by ACL", command)};
}

Capabilities app_capabilities() {
  Capabilities caps;
  for (const char* command : kAppCommands) caps.grant(command, both_windows());
  for (const Area& area : kServiceAreas) {
    for (const char* command : area.commands) {
      caps.grant(fmt::format("plugin:{}|{}", area.name, command), both_windows());
    }
  }
  caps.set_opener_scope({"mailto:*", "tel:*", "http://*", "https://*"});
  return caps;
}

}  // namespace vl::config
