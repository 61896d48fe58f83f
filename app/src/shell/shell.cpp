#include "shell/shell.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "assets/serve.h"
#include "cleanup/fatal.h"
#include "platform/console.h"
#include "platform/env.h"

namespace vl::shell {

struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;  // the GtkWindow, nullptr once destroyed
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Hands the lasting events sent so far to each new page of the window (see emit_all).
  WebKitUserScript* lasting = nullptr;
};

namespace {

// An answer on its way back to the page that asked.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string json;
};

gboolean send_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  JSCValue* value = jsc_value_new_from_json(pending->context, pending->json.c_str());
  if (value) {
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, "unreadable answer");
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
  return G_SOURCE_REMOVE;
}

constexpr std::string_view kForeignMessage = "message from a foreign page refused";

// How often each web and network process measures its own memory (WebKit's default is every
// 30 s). The measure reads and parses the process's whole /proc/self/smaps, some 13 ms of CPU
// each time; it only acts once a process holds a third of its limit (the machine's memory, at
// most 3 GB), so every five minutes is soon enough. The machine's own memory pressure still
// reaches them as it happens.
constexpr double kMemoryCheckSeconds = 300;

// A property of an object or of a text (its "length"); nullptr for any other value.
struct Property {
  JSCValue* value = nullptr;
  Property(JSCValue* object, const char* name)
      : value(jsc_value_is_object(object) || jsc_value_is_string(object)
                  ? jsc_value_object_get_property(object, name)
                  : nullptr) {}
  ~Property() {
    if (value) g_object_unref(value);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  bool is_string() const { return value && jsc_value_is_string(value); }
};

// The text of a string value no longer than `limit` UTF-16 units; its length is looked at
// before any of it is copied.
std::optional<std::string> bounded_text(JSCValue* value, std::size_t limit) {
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  Property length(value, "length");
  if (!length.value || !jsc_value_is_number(length.value) ||
      jsc_value_to_double(length.value) > static_cast<double>(limit)) {
    return std::nullopt;
  }
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The bridge's message, {origin, text}: the origin of the frame that sent it and the call
// as JSON text. Nothing of the call is read before the origin passed and the text's length
// is known to be within the limit.
Result<std::string> message_text(JSCValue* message) {
  Property origin(message, "origin");
  if (bounded_text(origin.value, kOrigin.size()) != kOrigin) {
    return Err{std::string(kForeignMessage)};
  }
  Property text(message, "text");
  if (!text.is_string()) return Err{std::string("malformed command call: no message text")};
  auto call = bounded_text(text.value, kMaxMessageLength);
  if (!call) {
    return Err{fmt::format("message refused: longer than {} characters", kMaxMessageLength)};
  }
  return std::move(*call);
}

// Creates `dir` (with its parents) and leaves it open to its owner only.
Status<> make_private_dir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    return Err{fmt::format("cannot create the web data folder {}: {}", dir.string(), ec.message())};
  }
  return ok_unit;
}

// Creates `path` empty when missing and leaves it readable and writable by its owner only.
Status<> make_private_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    const std::error_code ec(errno, std::generic_category());
    if (fd >= 0) ::close(fd);
    return Err{fmt::format("cannot create the web data file {}: {}", path, ec.message())};
  }
  ::close(fd);
  return ok_unit;
}

void apply_functions(GtkWidget* widget, gpointer data) {
  const auto* config = static_cast<const config::WindowConfig*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return;
  int functions = GDK_FUNC_MOVE;
  if (config->resizable) functions |= GDK_FUNC_RESIZE;
  if (config->minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (config->maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (config->closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

}  // namespace

// The GTK and WebKit signal handlers, with access to the shell's state.
struct Callbacks {
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
};

void set_web_process_environment() {
  platform::Env& env = platform::env();
  // The pages run a little script each second all day: JavaScriptCore's optimising tiers
  // cost more in compiling it than they save. On the interpreter and the baseline JIT the web
  // process takes less CPU and some 10 MB less memory.
  if (!env.get("JSC_useDFGJIT")) env.set("JSC_useDFGJIT", "false");
  // Its heap is some ten megabytes: collected on the page's own thread with one marker, it
  // pauses the page 4-10 ms, about as long as the concurrent collector's pauses, and spares
  // the web process a collector thread and a marker per core woken after each change.
  if (!env.get("JSC_useConcurrentGC")) env.set("JSC_useConcurrentGC", "false");
  if (!env.get("JSC_numberOfGCMarkers")) env.set("JSC_numberOfGCMarkers", "1");
}

Shell::Shell(const config::Context& context, ShellOptions options)
    : context_(context), options_(std::move(options)), alive_(std::make_shared<Shell*>(this)) {
  page_script_hashes_ = context_.script_hashes;
  if (auto it = context_.page_hashes.find("/index.html"); it != context_.page_hashes.end()) {
    page_script_hashes_.insert(page_script_hashes_.end(), it->second.begin(), it->second.end());
  }
}

Shell::~Shell() {
  closing_ = true;
  window_event_handler_ = nullptr;
  *alive_ = nullptr;
  for (auto& window : windows_) {
    if (window->widget) gtk_widget_destroy(window->widget);
    if (window->content) {
      webkit_user_content_manager_unregister_script_message_handler_in_world(
          window->content, "vl", std::string(kBridgeWorld).c_str());
      g_signal_handlers_disconnect_by_data(window->content, window.get());
      g_object_unref(window->content);
    }
    if (window->lasting) webkit_user_script_unref(window->lasting);
  }
  if (web_context_) g_object_unref(web_context_);
}

Status<> Shell::start() {
  if (!gtk_init_check(nullptr, nullptr)) return Err{std::string("cannot open the display")};
  if (auto made = create_web_context(); !made) return made;
  for (const config::WindowConfig& config : context_.windows) {
    if (auto made = create_window(config); !made) return made;
  }
  return ok_unit;
}

Status<> Shell::create_web_context() {
  // The stores hold the session's cookies and the pages' local storage: their folders (and
  // the cookie database, whose journals SQLite creates with its mode) are the user's alone,
  // also when an earlier run made them.
  for (const auto& dir :
       {options_.data_dir, options_.data_dir / "data", options_.data_dir / "cache"}) {
    if (auto made = make_private_dir(dir); !made) return made;
  }
  const std::string data = (options_.data_dir / "data").string();
  const std::string cache = (options_.data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryCheckSeconds);
  // For the network processes started from now on.
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  web_context_ =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  // One document per window and every asset in memory already: no page or object cache.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string cookies = (options_.data_dir / "cookies.sqlite").string();
  if (auto made = make_private_file(cookies); !made) return made;
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(web_context_),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), Callbacks::on_scheme_request,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return ok_unit;
}

namespace {

// A script run as the document starts, in the top frame of the application's own pages only;
// in the page's world, or in `world_name`'s.
WebKitUserScript* app_page_script(std::string_view text, const char* world_name) {
  const std::string source(text);
  const std::string allow = fmt::format("{}/*", kOrigin);
  const char* allow_list[] = {allow.c_str(), nullptr};
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  return world_name ? webkit_user_script_new_for_world(source.c_str(), frames, time, world_name,
                                                       allow_list, nullptr)
                    : webkit_user_script_new(source.c_str(), frames, time, allow_list, nullptr);
}

}  // namespace

Status<> Shell::create_window(const config::WindowConfig& config) {
  auto window = std::make_unique<Window>();
  Window* w = window.get();
  w->shell = this;
  w->label = config.label;

  // The global scripts, only in the top frame of the application's own pages; the message
  // handler only in the bridge's world, which holds nothing else but the bridge.
  w->content = webkit_user_content_manager_new();
  const std::string world(kBridgeWorld);
  auto add_script = [&](std::string_view text, const char* world_name) {
    WebKitUserScript* user_script = app_page_script(text, world_name);
    webkit_user_content_manager_add_script(w->content, user_script);
    webkit_user_script_unref(user_script);
  };
  for (const std::string& script : page_scripts_) add_script(script, nullptr);
  for (const config::InjectedScript& script : context_.global_scripts) {
    add_script(script.source, nullptr);
  }
  // The page learns which window it runs in.
  add_script(config::window_label_script(config.label), nullptr);
  add_script(config::bridge_script(), world.c_str());
  set_lasting_script(*w);
  g_signal_connect(w->content, "script-message-with-reply-received::vl",
                   G_CALLBACK(Callbacks::on_script_message), w);
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "vl",
                                                                         world.c_str());

  // Every window's page runs in the first window's web process: the countdown's page is
  // hidden nearly all day and needs no process of its own.
  WebKitWebView* first = windows_.empty() ? nullptr : windows_.front()->view;
  w->view = WEBKIT_WEB_VIEW(first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                                                 "user-content-manager", w->content, nullptr)
                                  : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                 "user-content-manager", w->content, nullptr));
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(Callbacks::on_decide_policy), w);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_javascript(settings, !config.scripts_disabled);
  // The pages are flat: composited rendering (in software on most desktops) would cost a
  // compositor's memory and CPU for nothing.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->widget = widget;
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_resizable(gtk_window, config.resizable);
  if (config.resizable) {
    gtk_window_set_default_size(gtk_window, config.width, config.height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(w->view), config.width, config.height);
  }
  gtk_window_set_decorated(gtk_window, config.decorations);
  gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, config.skip_taskbar);
  gtk_window_set_keep_above(gtk_window, config.always_on_top);
  gtk_window_set_keep_below(gtk_window, config.always_on_bottom);
  gtk_window_set_accept_focus(gtk_window, config.focusable);
  gtk_window_set_focus_on_map(gtk_window, config.focus);
  gtk_window_set_deletable(gtk_window, config.closable);
  if (config.visible_on_all_workspaces) gtk_window_stick(gtk_window);
  if (config.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (config.maximized) gtk_window_maximize(gtk_window);
  if (config.fullscreen) gtk_window_fullscreen(gtk_window);
  if (config.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  if (!config.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(w->view));
  if (!config.minimizable || !config.maximizable || !config.resizable || !config.closable) {
    // The context outlives every window.
    g_signal_connect(widget, "realize", G_CALLBACK(apply_functions),
                     const_cast<config::WindowConfig*>(&config));
  }

  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(context_.icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
                               config::kIconSize, config::kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(gtk_window, icon);
  g_object_unref(icon);

  g_signal_connect(widget, "delete-event", G_CALLBACK(Callbacks::on_delete), w);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(Callbacks::on_focus_in), w);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(Callbacks::on_focus_out), w);
  g_signal_connect(widget, "destroy", G_CALLBACK(Callbacks::on_destroy), w);

  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));
  webkit_web_view_load_uri(w->view, page_uri(config.url).c_str());
  if (config.visible) gtk_widget_show(widget);

  windows_.push_back(std::move(window));
  return ok_unit;
}

void Shell::run() {
  if (setup_hook_) {
    // Once per shell, however often the loop is entered.
    using Hook = std::function<Status<>()>;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* hook = static_cast<Hook*>(data);
          if (auto done = (*hook)(); !done)
            cleanup::fatal(fmt::format("the setup hook failed: {}", done.error()));
          return G_SOURCE_REMOVE;
        },
        new Hook(std::exchange(setup_hook_, nullptr)),
        [](gpointer data) { delete static_cast<Hook*>(data); });
  }
  gtk_main();
}

void Shell::quit() {
  g_idle_add(
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void Shell::on_main_thread(std::function<void(Shell&)> fn) {
  struct Job {
    std::weak_ptr<Shell*> shell;
    std::function<void(Shell&)> fn;
  };
  if (std::this_thread::get_id() == main_thread_) {
    fn(*this);
    return;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (auto shell = job->shell.lock(); shell && *shell) job->fn(**shell);
        return G_SOURCE_REMOVE;
      },
      new Job{alive_, std::move(fn)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

namespace {

// Outcomes of the start-up that stay true once said. The start-up does not wait for the pages,
// so it often says them before a page has loaded or listens.
constexpr std::string_view kLastingEvents[] = {"db-ready", "db-init-error", "app-initialized"};

bool is_lasting(std::string_view event) {
  return std::find(std::begin(kLastingEvents), std::end(kLastingEvents), event) !=
         std::end(kLastingEvents);
}

}  // namespace

// The lasting events sent so far are handed to every page that loads later by a script that
// runs in the bridge's world as the page's document starts, right after the bridge; the page
// remembers them for listeners that come later (and hears one outcome once, should it also
// arrive live).
void Shell::set_lasting_script(Window& w) {
  if (!w.content || lasting_events_.empty()) return;
  if (w.lasting) {
    webkit_user_content_manager_remove_script(w.content, w.lasting);
    webkit_user_script_unref(w.lasting);
  }
  std::string source;
  for (const auto& [event, script] : lasting_events_) source += script;
  w.lasting = app_page_script(source, std::string(kBridgeWorld).c_str());
  webkit_user_content_manager_add_script(w.content, w.lasting);
}

void Shell::emit_all(std::string_view event, commands::JsonText payload) {
  const bool lasting = is_lasting(event);
  on_main_thread([event = std::string(event), lasting,
                  script = event_script(event, payload, lasting)](Shell& shell) {
    if (lasting) {
      std::erase_if(shell.lasting_events_, [&](const auto& sent) { return sent.first == event; });
      shell.lasting_events_.emplace_back(event, script);
      for (const auto& window : shell.windows_) shell.set_lasting_script(*window);
    }
    const std::string world(kBridgeWorld);
    for (const auto& window : shell.windows_) {
      if (!window->view) continue;
      // Only to the application's own pages: a payload may name windows and addresses.
      const char* uri = webkit_web_view_get_uri(window->view);
      if (!uri || !is_app_page(uri)) continue;
      webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, world.c_str(), nullptr,
                                          nullptr, nullptr, nullptr);
    }
  });
}

Status<> Shell::show_window(std::string_view label) {
  if (!context_.window(label)) return Err{fmt::format("no window labelled {}", label)};
  on_main_thread([label = std::string(label)](Shell& shell) {
    if (Window* w = shell.find(label); w && w->widget) gtk_window_present(GTK_WINDOW(w->widget));
  });
  return ok_unit;
}

bool Shell::hide_window(std::string_view label) {
  if (!context_.window(label)) return false;
  on_main_thread([label = std::string(label)](Shell& shell) {
    if (Window* w = shell.find(label); w && w->widget) gtk_widget_hide(w->widget);
  });
  return true;
}

bool Shell::minimize_window(std::string_view label) {
  if (!context_.window(label)) return false;
  on_main_thread([label = std::string(label)](Shell& shell) {
    if (Window* w = shell.find(label); w && w->widget) gtk_window_iconify(GTK_WINDOW(w->widget));
  });
  return true;
}

bool Shell::set_focus(std::string_view label) {
  if (!context_.window(label)) return false;
  on_main_thread([label = std::string(label)](Shell& shell) {
    if (Window* w = shell.find(label); w && w->widget) gtk_window_present(GTK_WINDOW(w->widget));
  });
  return true;
}

void Shell::request_exit(int code) {
  exit_code_.store(code);
  quit();
}

// ---- Window placement ----
//
// GDK measures in application pixels; the operations answer and take device pixels, the
// application pixels times the scale factor.

namespace {

constexpr auto kMainThreadAnswerLimit = std::chrono::seconds(10);

std::string no_window(std::string_view label) { return fmt::format("window not found: {}", label); }

int scale_of(GdkMonitor* monitor) { return std::max(1, gdk_monitor_get_scale_factor(monitor)); }

// The monitor whose area holds the point in application pixels, or nullptr.
GdkMonitor* monitor_holding(GdkDisplay* display, int x, int y) {
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) {
      return monitor;
    }
  }
  return nullptr;
}

// The window's size with its frame, in application pixels.
GdkRectangle outer_rect(GtkWindow* window) {
  GdkRectangle rect{0, 0, 0, 0};
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(gdk, &rect);
  } else {
    // Not on screen: the size it will be given when shown (no frame yet).
    gtk_window_get_position(window, &rect.x, &rect.y);
    gtk_window_get_size(window, &rect.width, &rect.height);
  }
  return rect;
}

}  // namespace

template <typename T>
Result<T> Shell::ask_main_thread(std::function<Result<T>(Shell&)> fn) {
  if (std::this_thread::get_id() == main_thread_) return fn(*this);
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto answer = promise->get_future();
  // The promise lives only in the job: a job dropped unrun breaks it.
  on_main_thread([promise = std::move(promise), fn = std::move(fn)](Shell& shell) {
    promise->set_value(fn(shell));
  });
  if (answer.wait_for(kMainThreadAnswerLimit) != std::future_status::ready) {
    return Err{std::string("the window shell did not answer")};
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return Err{std::string("the window shell is gone")};
  }
}

bool Shell::has_window(std::string_view label) {
  auto found = ask_main_thread<bool>([label = std::string(label)](Shell& shell) -> Result<bool> {
    return shell.window(label) != nullptr;
  });
  return found && *found;
}

Result<bool> Shell::is_visible(std::string_view label) {
  return ask_main_thread<bool>([label = std::string(label)](Shell& shell) -> Result<bool> {
    GtkWindow* window = shell.window(label);
    if (!window) return Err{no_window(label)};
    return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
  });
}

Status<> Shell::set_always_on_top(std::string_view label, bool on_top) {
  return ask_main_thread<Unit>([label = std::string(label), on_top](Shell& shell) -> Status<> {
    GtkWindow* window = shell.window(label);
    if (!window) return Err{no_window(label)};
    gtk_window_set_keep_above(window, on_top);
    return ok_unit;
  });
}

Result<commands::PhysicalPosition> Shell::cursor_position() {
  return ask_main_thread<commands::PhysicalPosition>(
      [](Shell&) -> Result<commands::PhysicalPosition> {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return Err{std::string("no pointer device")};
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        GdkMonitor* monitor = monitor_holding(display, x, y);
        const int scale = monitor ? scale_of(monitor) : 1;
        return commands::PhysicalPosition{x * scale, y * scale};
      });
}

Result<std::optional<commands::MonitorArea>> Shell::monitor_from_point(
    commands::PhysicalPosition point) {
  using Answer = std::optional<commands::MonitorArea>;
  return ask_main_thread<Answer>([point](Shell&) -> Result<Answer> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return Err{std::string("no display")};
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      const std::int64_t scale = scale_of(monitor);
      const std::int64_t left = area.x * scale, top = area.y * scale;
      const std::int64_t width = area.width * scale, height = area.height * scale;
      if (point.x >= left && point.x < left + width && point.y >= top && point.y < top + height) {
        return Answer(commands::MonitorArea{
            {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)},
            {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}});
      }
    }
    return Answer();
  });
}

Result<commands::PhysicalSize> Shell::outer_size(std::string_view label) {
  return ask_main_thread<commands::PhysicalSize>(
      [label = std::string(label)](Shell& shell) -> Result<commands::PhysicalSize> {
        GtkWindow* window = shell.window(label);
        if (!window) return Err{no_window(label)};
        const GdkRectangle rect = outer_rect(window);
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
        return commands::PhysicalSize{static_cast<std::uint32_t>(std::max(0, rect.width) * scale),
                                      static_cast<std::uint32_t>(std::max(0, rect.height) * scale)};
      });
}

Status<> Shell::set_position(std::string_view label, commands::PhysicalPosition position) {
  return ask_main_thread<Unit>([label = std::string(label), position](Shell& shell) -> Status<> {
    GtkWindow* window = shell.window(label);
    if (!window) return Err{no_window(label)};
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    gtk_window_move(window, position.x / scale, position.y / scale);
    return ok_unit;
  });
}

Status<> Shell::center_window(std::string_view label) {
  return ask_main_thread<Unit>([label = std::string(label)](Shell& shell) -> Status<> {
    GtkWindow* window = shell.window(label);
    if (!window) return Err{no_window(label)};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) return Err{std::string("no monitor")};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const GdkRectangle rect = outer_rect(window);
    gtk_window_move(window, area.x + (area.width - rect.width) / 2,
                    area.y + (area.height - rect.height) / 2);
    return ok_unit;
  });
}

Shell::Window* Shell::find(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->label == label) return window.get();
  }
  return nullptr;
}

GtkWindow* Shell::window(std::string_view label) const {
  Window* w = find(label);
  return w && w->widget ? GTK_WINDOW(w->widget) : nullptr;
}

WebKitWebView* Shell::web_view(std::string_view label) const {
  Window* w = find(label);
  return w ? w->view : nullptr;
}

void Shell::deliver(WindowEvent& event) {
  if (closing_) return;
  if (window_event_handler_) {
    window_event_handler_(event);
    return;
  }
  if (event.kind == WindowEvent::Kind::Destroyed && event.label == "main") quit();
}

gboolean Callbacks::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Shell::Window*>(data);
  // The view must still show one of our pages as well: the message may have been on its way
  // while the page changed.
  const char* uri = w->view ? webkit_web_view_get_uri(w->view) : nullptr;
  const bool local_origin = uri && is_app_page(uri);

  // Held until the answer is sent; a call never answered (its runtime stopped at exit) keeps
  // them to the end of the process.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  auto send = [reply, context](commands::Answer answer) {
    // Always through the loop: the answer may come from any thread.
    g_idle_add(send_reply, new PendingReply{reply, context, reply_json(answer)});
  };

  Result<std::string> text = Err{std::string(kForeignMessage)};
  if (local_origin) text = message_text(message);
  if (!text) {
    send(Err{text.error()});
    return TRUE;
  }
  auto parsed = parse_message(*text);
  if (!parsed) {
    send(Err{parsed.error()});
    return TRUE;
  }
  commands::Invocation invocation{.command = std::move(parsed->command),
                                  .payload = std::move(parsed->payload),
                                  .window = w->label,
                                  .reply = commands::Reply(std::move(send))};
  const bool service = std::string_view(invocation.command).starts_with("plugin:");
  route_invocation(w->shell->context_.capabilities,
                   service ? w->shell->service_handler_ : w->shell->invoke_handler_,
                   std::move(invocation), local_origin);
  return TRUE;
}

gboolean Callbacks::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Shell::Window*>(data);
  WindowEvent event{.label = w->label, .kind = WindowEvent::Kind::CloseRequested};
  w->shell->deliver(event);
  return event.prevent_close ? TRUE : FALSE;
}

gboolean Callbacks::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Shell::Window*>(data);
  WindowEvent event{.label = w->label, .kind = WindowEvent::Kind::Focused};
  w->shell->deliver(event);
  return FALSE;
}

gboolean Callbacks::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Shell::Window*>(data);
  WindowEvent event{.label = w->label, .kind = WindowEvent::Kind::Unfocused};
  w->shell->deliver(event);
  return FALSE;
}

void Callbacks::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Shell::Window*>(data);
  w->widget = nullptr;
  w->view = nullptr;
  WindowEvent event{.label = w->label, .kind = WindowEvent::Kind::Destroyed};
  w->shell->deliver(event);
}

// The windows stay on the application's own pages; outside addresses open through the
// opener service, and no page opens a window of its own: a link the application's page opens
// in a new window goes to the new-window handler instead.
gboolean Callbacks::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && may_navigate_to(uri)) {
      return FALSE;
    }
    auto* w = static_cast<Shell::Window*>(data);
    const char* page = webkit_web_view_get_uri(view);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && uri && page && is_app_page(page) &&
        w->shell->new_window_handler_ && !w->shell->closing_) {
      w->shell->new_window_handler_(uri);
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void Callbacks::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const assets::PagePolicy policy{shell->context_.content_security_policy,
                                  shell->page_script_hashes_};
  assets::Response response = assets::serve(*shell->context_.assets, path ? path : "", policy);

  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace vl::shell
