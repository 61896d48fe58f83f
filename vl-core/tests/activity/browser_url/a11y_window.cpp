// A window for the accessibility tests: a toolbar button and an entry that shows an address.
// Usage: a11y_window TITLE ENTRY_NAME ENTRY_TEXT focus|button|password
// "focus" gives the entry the keyboard focus, "button" the button, "password" makes the
// entry a password field (focus on the button).
#include <gtk/gtk.h>

#include <cstring>

namespace {

gboolean take_focus(GtkWidget* window, GdkEvent*, gpointer) {
  // No window manager runs under the test display: the window takes the input focus itself.
  gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 5) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* button = gtk_button_new_with_label("Back");
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), argv[3]);
  if (std::strcmp(argv[4], "password") == 0) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  atk_object_set_name(gtk_widget_get_accessible(entry), argv[2]);
  gtk_container_add(GTK_CONTAINER(box), button);
  gtk_container_add(GTK_CONTAINER(box), entry);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "map-event", G_CALLBACK(take_focus), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(std::strcmp(argv[4], "focus") == 0 ? entry : button);
  gtk_main();
  return 0;
}
