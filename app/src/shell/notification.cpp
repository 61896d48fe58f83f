#include "shell/notification.h"

#include <libnotify/notify.h>

#include "shell/args.h"

namespace vl::shell {

Notifications::Notifications(std::string app_name) {
  if (!notify_is_initted()) notify_init(app_name.c_str());
}

Notifications::~Notifications() = default;

Status<> Notifications::show(const std::string& title, const std::string& body) {
  if (!notify_is_initted()) return Err{std::string("notifications are not set up")};
  NotifyNotification* notification =
      notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (!shown) {
    std::string text = error ? error->message : "the notification server refused it";
    if (error) g_error_free(error);
    return Err{"cannot show the notification: " + text};
  }
  return ok_unit;
}

Result<std::pair<std::string, std::string>> Notifications::read_notify_args(
    const json::Value& args) {
  auto options = arg(args, "notify", "options");
  if (!options) return Err{options.error()};
  auto title = text_arg(**options, "notify", "title");
  if (!title) return Err{title.error()};
  std::string body;
  if (const json::Value* b = (*options)->find("body"); b && !b->is_null()) {
    auto text = text_arg(**options, "notify", "body");
    if (!text) return Err{text.error()};
    body = std::move(*text);
  }
  return std::pair{std::move(*title), std::move(body)};
}

std::optional<commands::Answer> Notifications::invoke(std::string_view command) {
  if (command == "is_permission_granted") return commands::Answer(commands::json_text(true));
  if (command == "request_permission") {
    return commands::Answer(commands::json_text(json::Value("granted")));
  }
  return std::nullopt;
}

}  // namespace vl::shell
