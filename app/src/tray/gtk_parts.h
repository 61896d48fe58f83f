#pragma once

// What the GTK-drawn tray icons share: the menu and the icon's image.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "tray/tray_icon.h"

namespace vl::tray {

// A GtkMenu of the items, in order; activating an item calls `on_event` with its id. Lives for
// the rest of the process, as the icon that shows it does.
class GtkTrayMenu {
 public:
  static Result<std::unique_ptr<GtkTrayMenu>> build(
      const std::vector<MenuItem>& items, std::function<void(std::string_view id)> on_event);
  ~GtkTrayMenu();
  GtkTrayMenu(const GtkTrayMenu&) = delete;
  GtkTrayMenu& operator=(const GtkTrayMenu&) = delete;

  GtkMenu* menu() const { return GTK_MENU(menu_); }

 private:
  GtkTrayMenu() = default;
  static void on_activate(GtkMenuItem* item, gpointer data);

  std::function<void(std::string_view id)> on_event_;
  std::vector<std::unique_ptr<std::string>> ids_;
  GtkWidget* menu_ = nullptr;  // owned
};

// Fails unless the pixels fill width × height × 4 bytes.
Status<> check_icon_pixels(const TrayIconSpec& spec);
// A copy of the icon's pixels as an image; nullptr when GDK refuses it.
GdkPixbuf* icon_pixbuf(const TrayIconSpec& spec);

}  // namespace vl::tray
