#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "tray/tray_icon.h"

// The X11 system tray through GTK's status icon (an XEmbed tray icon).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace vl::tray {
namespace {

// One icon with its menu; lives for the rest of the process, as the icon does.
struct GtkTrayIcon {
  TrayIconSpec spec;
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
  std::vector<std::unique_ptr<std::string>> ids;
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

void popup_menu(GtkTrayIcon& tray, const GdkEvent* event) {
  gtk_menu_popup_at_pointer(GTK_MENU(tray.menu), event);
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
  if (opens) popup_menu(tray, reinterpret_cast<const GdkEvent*>(event));
  return TRUE;
}

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* pair = static_cast<std::pair<GtkTrayIcon*, const std::string*>*>(data);
  if (pair->first->spec.on_menu_event) pair->first->spec.on_menu_event(*pair->second);
}

class GtkTrayBuilder final : public TrayBuilder {
 public:
  Status<> build(TrayIconSpec spec) override {
    if (spec.width <= 0 || spec.height <= 0 ||
        spec.rgba.size() != static_cast<std::size_t>(spec.width) * spec.height * 4) {
      return Err{std::string("the tray icon's pixels do not match its size")};
    }
    auto tray = std::make_unique<GtkTrayIcon>();
    tray->spec = std::move(spec);

    tray->menu = gtk_menu_new();
    for (const MenuItem& item : tray->spec.menu) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      if (!widget) return Err{std::string("failed to create a tray menu item")};
      gtk_widget_set_sensitive(widget, item.enabled);
      tray->ids.push_back(std::make_unique<std::string>(item.id));
      auto* pair =
          new std::pair<GtkTrayIcon*, const std::string*>(tray.get(), tray->ids.back().get());
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(on_item_activate), pair,
          [](gpointer data, GClosure*) {
            delete static_cast<std::pair<GtkTrayIcon*, const std::string*>*>(data);
          },
          GConnectFlags(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), widget);
      gtk_widget_show(widget);
    }
    g_object_ref_sink(tray->menu);

    // The pixels are copied: the pixbuf outlives no caller's buffer.
    GBytes* bytes = g_bytes_new(tray->spec.rgba.data(), tray->spec.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, tray->spec.width,
                                  tray->spec.height, tray->spec.width * 4);
    g_bytes_unref(bytes);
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

TrayBuilder& system_tray() {
  static auto* builder = new GtkTrayBuilder();  // never destroyed: the icons live on
  return *builder;
}

}  // namespace vl::tray

G_GNUC_END_IGNORE_DEPRECATIONS
