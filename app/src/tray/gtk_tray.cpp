#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "tray/gtk_parts.h"
#include "tray/hosts.h"

// The X11 system tray through GTK's status icon (an XEmbed tray icon).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace vl::tray {
namespace {

// One icon with its menu; lives for the rest of the process, as the icon does.
struct GtkTrayIcon {
  TrayIconSpec spec;
  GtkStatusIcon* icon = nullptr;
  std::unique_ptr<GtkTrayMenu> menu;
};

MouseButton button_of(guint button) {
  switch (button) {
    case 2:
      return MouseButton::Middle;
    case 3:
      return MouseButton::Right;
    default:
      return MouseButton::Left;
  }
}

gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& tray = *static_cast<GtkTrayIcon*>(data);
  if (!tray.spec.on_icon_event) return FALSE;
  IconEvent icon_event;
  icon_event.button = button_of(event->button);
  icon_event.state = ButtonState::Down;
  icon_event.kind =
      event->type == GDK_2BUTTON_PRESS ? IconEvent::Kind::DoubleClick : IconEvent::Kind::Click;
  tray.spec.on_icon_event(icon_event);
  return TRUE;
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& tray = *static_cast<GtkTrayIcon*>(data);
  IconEvent icon_event;
  icon_event.button = button_of(event->button);
  icon_event.state = ButtonState::Up;
  if (tray.spec.on_icon_event) tray.spec.on_icon_event(icon_event);
  const bool opens = icon_event.button == MouseButton::Right ||
                     (icon_event.button == MouseButton::Left && tray.spec.menu_on_left_click);
  if (opens) gtk_menu_popup_at_pointer(tray.menu->menu(), reinterpret_cast<const GdkEvent*>(event));
  return TRUE;
}

class GtkTrayBuilder final : public TrayBuilder {
 public:
  TrayHost host() override { return xembed_tray_present() ? TrayHost::XEmbed : TrayHost::NoTray; }

  Status<> build(TrayIconSpec spec) override {
    if (auto pixels = check_icon_pixels(spec); !pixels) return pixels;
    auto tray = std::make_unique<GtkTrayIcon>();
    tray->spec = std::move(spec);
    auto menu = GtkTrayMenu::build(tray->spec.menu, tray->spec.on_menu_event);
    if (!menu) return Err{menu.error()};
    tray->menu = std::move(*menu);

    GdkPixbuf* pixbuf = icon_pixbuf(tray->spec);
    if (!pixbuf) return Err{std::string("failed to create the tray icon image")};
    tray->icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (!tray->icon) return Err{std::string("failed to create the tray icon")};
    gtk_status_icon_set_tooltip_text(tray->icon, tray->spec.tooltip.c_str());
    gtk_status_icon_set_title(tray->icon, tray->spec.tooltip.c_str());
    g_signal_connect(tray->icon, "button-press-event", G_CALLBACK(on_button_press), tray.get());
    g_signal_connect(tray->icon, "button-release-event", G_CALLBACK(on_button_release), tray.get());
    gtk_status_icon_set_visible(tray->icon, TRUE);
    // Kept for the rest of the process.
    icons_.push_back(std::move(tray));
    return ok_unit;
  }

 private:
  std::vector<std::unique_ptr<GtkTrayIcon>> icons_;
};

}  // namespace

TrayBuilder& xembed_tray() {
  static auto* builder = new GtkTrayBuilder();  // never destroyed: the icons live on
  return *builder;
}

}  // namespace vl::tray

G_GNUC_END_IGNORE_DEPRECATIONS
