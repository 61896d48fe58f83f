#include "tray/gtk_parts.h"

namespace vl::tray {

Result<std::unique_ptr<GtkTrayMenu>> GtkTrayMenu::build(
    const std::vector<MenuItem>& items, std::function<void(std::string_view id)> on_event) {
  std::unique_ptr<GtkTrayMenu> built(new GtkTrayMenu());
  built->on_event_ = std::move(on_event);
  built->menu_ = gtk_menu_new();
  if (!built->menu_) return Err{std::string("failed to create the tray menu")};
  g_object_ref_sink(built->menu_);
  for (const MenuItem& item : items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    if (!widget) return Err{std::string("failed to create a tray menu item")};
    gtk_widget_set_sensitive(widget, item.enabled);
    built->ids_.push_back(std::make_unique<std::string>(item.id));
    // The id's address stays put while the menu lives; the menu finds its way back through
    // the widget's data.
    g_object_set_data(G_OBJECT(widget), "vl-tray-id", built->ids_.back().get());
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), built.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(built->menu_), widget);
    gtk_widget_show(widget);
  }
  return built;
}

GtkTrayMenu::~GtkTrayMenu() {
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void GtkTrayMenu::on_activate(GtkMenuItem* item, gpointer data) {
  auto& self = *static_cast<GtkTrayMenu*>(data);
  const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "vl-tray-id"));
  if (id && self.on_event_) self.on_event_(*id);
}

Status<> check_icon_pixels(const TrayIconSpec& spec) {
  if (spec.width <= 0 || spec.height <= 0 ||
      spec.rgba.size() != static_cast<std::size_t>(spec.width) * spec.height * 4) {
    return Err{std::string("the tray icon's pixels do not match its size")};
  }
  return ok_unit;
}

GdkPixbuf* icon_pixbuf(const TrayIconSpec& spec) {
  // The pixels are copied: the image outlives no caller's buffer.
  GBytes* bytes = g_bytes_new(spec.rgba.data(), spec.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, spec.width,
                                                spec.height, spec.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace vl::tray
