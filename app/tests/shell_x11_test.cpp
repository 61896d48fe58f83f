// The window shell on a real display: run under Xvfb.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "application.h"
#include "assets/embedded.h"
#include "config/context.h"
#include "platform/paths.h"
#include "shell/services.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "program_window.h"

namespace vl::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Turns the GTK loop until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

void pump_for(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  pump_until([&] { return Clock::now() > end; }, time + 1s);
}

// Runs `body` as an async function in the page (in the script world named, else the page's
// own) and gives the JSON of what it returns.
Result<std::string> run_js(WebKitWebView* view, const std::string& body,
                           const char* world = nullptr) {
  struct Outcome {
    bool done = false;
    Result<std::string> value = Err{std::string("no answer")};
  };
  // Shared with the callback, which may come after this gave up waiting.
  auto outcome = std::make_shared<Outcome>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Outcome>> held(
            static_cast<std::shared_ptr<Outcome>*>(data));
        Outcome* out = held->get();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          char* json = jsc_value_to_json(value, 0);
          out->value = std::string(json ? json : "undefined");
          g_free(json);
          g_object_unref(value);
        } else {
          out->value = Err{std::string(error ? error->message : "failed")};
          if (error) g_error_free(error);
        }
        out->done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  if (!pump_until([&] { return outcome->done; })) return Err{std::string("timed out")};
  return outcome->value;
}

// The answer to one command invoked through the page's global object, as {"ok": value} or
// {"err": text}.
std::string invoke_from(WebKitWebView* view, const std::string& command,
                        const std::string& args = "{}") {
  auto reply = run_js(view, "try { return {ok: await window.vlShell.invoke(\"" + command + "\", " +
                                args + ")}; } catch (e) { return {err: e}; }");
  return reply ? *reply : "ERROR " + reply.error();
}

bool page_ready(WebKitWebView* view) {
  auto ready = run_js(view,
                      "return document.readyState === 'complete' && "
                      "document.getElementById('root')?.childElementCount > 0;");
  return ready && *ready == "true";
}

// The page has loaded with the global object in place (a hidden window renders later).
bool shell_ready(WebKitWebView* view) {
  auto ready = run_js(view, "return document.readyState === 'complete' && !!window.vlShell;");
  return ready && *ready == "true";
}

class ShellX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    context_ = new config::Context(*config::build_app_context(assets::embedded_assets()));
    app_ =
        new app::Application(*context_, {.web_data_dir = dir_->path() / "webview", .commands = {}});
    ServicesOptions options;
    options.data_dir = dir_->path() / "data";
    // Start at login reads the configuration folder through the paths seam.
    new platform::FakePaths(dir_->path() / "bin", dir_->path() / "share", dir_->path() / "tmp",
                            dir_->path() / "config");
    options.autostart = std::make_shared<commands::XdgAutostart>("vantrell", "Vantrell Desktop App",
                                                                 "/opt/Vantrell/vantrell");
    options.opener_scope = context_->capabilities.opener_scope();
    options.launcher = [](const std::string& uri) -> Result<Unit> {
      launched_->push_back(uri);
      return ok_unit;
    };
    launched_ = new std::vector<std::string>();
    auto services = ShellServices::create(std::move(options));
    ASSERT_TRUE(services && *services);
    services_ = services->release();
    services_->attach(app_->shell());
    auto started = app_->start();
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(pump_until([] { return page_ready(app_->shell().web_view("main")); }, 60s))
        << "the main page never rendered";
    ASSERT_TRUE(pump_until([] { return shell_ready(app_->shell().web_view("countdown")); }, 60s))
        << "the countdown page never loaded";
  }
  static void TearDownTestSuite() {
    delete app_;
    delete services_;
    delete launched_;
    delete context_;
    delete dir_;
  }

  Shell& shell() { return app_->shell(); }
  WebKitWebView* main_view() { return shell().web_view("main"); }
  WebKitWebView* countdown_view() { return shell().web_view("countdown"); }

  static testing::TempDir* dir_;
  static config::Context* context_;
  static app::Application* app_;
  static ShellServices* services_;
  // What the opener handed to the desktop (main thread only).
  static std::vector<std::string>* launched_;
};

ShellServices* ShellX11Test::services_ = nullptr;
std::vector<std::string>* ShellX11Test::launched_ = nullptr;
testing::TempDir* ShellX11Test::dir_ = nullptr;
config::Context* ShellX11Test::context_ = nullptr;
app::Application* ShellX11Test::app_ = nullptr;

TEST_F(ShellX11Test, BothWindowsExistAsConfigured) {
  GtkWindow* main = shell().window("main");
  GtkWindow* countdown = shell().window("countdown");
  ASSERT_TRUE(main && countdown);

  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main)));
  EXPECT_STREQ(gtk_window_get_title(main), "Vantrell Desktop App");
  int width = 0, height = 0;
  gtk_window_get_size(main, &width, &height);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 700);
  EXPECT_TRUE(gtk_window_get_decorated(main));
  EXPECT_TRUE(gtk_window_get_resizable(main));

  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(countdown)));
  EXPECT_FALSE(gtk_window_get_decorated(countdown));
  EXPECT_FALSE(gtk_window_get_resizable(countdown));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(countdown));
  EXPECT_STREQ(gtk_window_get_title(countdown), "Countdown Overlay");

  // The page's router may rewrite the address; it stays on the application origin.
  EXPECT_TRUE(is_app_page(webkit_web_view_get_uri(main_view())));
  EXPECT_TRUE(is_app_page(webkit_web_view_get_uri(countdown_view())));
}

TEST_F(ShellX11Test, MainWindowShowsTheFrontEnd) {
  EXPECT_STREQ(webkit_web_view_get_title(main_view()), "Vantrell");
  // The global script object is in place, with the services' interfaces.
  auto services = run_js(main_view(), "return Object.keys(window.vlShell.services).sort();");
  ASSERT_TRUE(services) << services.error();
  EXPECT_EQ(*services, R"(["autostart","notification","opener","os","store","updater"])");
}

TEST_F(ShellX11Test, EachPageKnowsItsWindow) {
  for (const char* label : {"main", "countdown"}) {
    auto seen = run_js(shell().web_view(label), "return window.__vlWindowLabel;");
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(*seen, "\"" + std::string(label) + "\"");
  }
}

TEST_F(ShellX11Test, EntryPageCarriesThePolicyHeader) {
  auto header = run_js(main_view(),
                       "const r = await fetch('/analytics');"
                       "return [r.status, r.headers.get('content-security-policy'),"
                       " (await r.text()).includes('<div id=\"root\">')];");
  ASSERT_TRUE(header) << header.error();
  for (const std::string& hash : context_->script_hashes) {
    EXPECT_NE(header->find(hash), std::string::npos) << hash;
  }
  // A page route that names no file gets the entry page, with the policy.
  EXPECT_TRUE(header->starts_with("[200,\"default-src 'self'; font-src")) << *header;
  EXPECT_TRUE(header->ends_with(",true]")) << *header;
}

TEST_F(ShellX11Test, PageInvokesCommandsThroughTheBridge) {
  EXPECT_EQ(invoke_from(main_view(), "get_app_version"), R"({"ok":"1.0.8"})");
  EXPECT_EQ(invoke_from(countdown_view(), "get_app_version"), R"({"ok":"1.0.8"})");
  // The message handler itself is out of the page's reach.
  auto handler = run_js(main_view(), "return typeof window.webkit?.messageHandlers?.vl;");
  ASSERT_TRUE(handler) << handler.error();
  EXPECT_EQ(*handler, R"("undefined")");
}

// The pages' calls of the shell's own services, as the page makes them.
TEST_F(ShellX11Test, PagesReachTheShellServices) {
  EXPECT_EQ(invoke_from(main_view(), "plugin:store|load", "{path: 'store.dat'}"), R"({"ok":1})");
  EXPECT_EQ(invoke_from(countdown_view(), "plugin:store|load", "{path: 'store.dat'}"),
            R"({"ok":1})");
  EXPECT_EQ(
      invoke_from(main_view(), "plugin:store|set", "{rid: 1, key: 'explicit_logout', value: true}"),
      R"({"ok":null})");
  EXPECT_EQ(invoke_from(countdown_view(), "plugin:store|get", "{rid: 1, key: 'explicit_logout'}"),
            R"({"ok":true})");
  EXPECT_EQ(invoke_from(main_view(), "plugin:store|save", "{rid: 1}"), R"({"ok":null})");
  EXPECT_EQ(testing::TempDir::read(dir_->path() / "data" / "store.dat"),
            R"({"explicit_logout":true})");

  EXPECT_EQ(invoke_from(main_view(), "plugin:notification|is_permission_granted"),
            R"({"ok":true})");
  EXPECT_EQ(invoke_from(main_view(), "plugin:autostart|is_enabled"), R"({"ok":false})");
  EXPECT_EQ(invoke_from(main_view(), "plugin:opener|open_url", "{url: 'file:///etc/passwd'}"),
            R"({"err":"Not allowed to open url file:///etc/passwd"})");
  EXPECT_EQ(invoke_from(main_view(), "plugin:opener|open_url", "{url: 'https://example.com/'}"),
            R"({"ok":null})");
  ASSERT_FALSE(launched_->empty());
  EXPECT_EQ(launched_->back(), "https://example.com/");

  // The operating system's facts, read without a command.
  auto os = run_js(main_view(),
                   "const os = window.vlShell.services.os;"
                   "return [os.platform, typeof os.version, os.version.length > 0, os.arch];");
  ASSERT_TRUE(os) << os.error();
  EXPECT_TRUE(os->starts_with(R"(["linux","string",true,")")) << *os;
}

// A link the page opens in a new window goes to the desktop's handler; no window opens.
TEST_F(ShellX11Test, NewWindowLinksGoToTheDesktop) {
  const std::size_t before = launched_->size();
  auto clicked = run_js(main_view(),
                        "const a = document.createElement('a');"
                        "a.href = 'https://example.com/help'; a.target = '_blank';"
                        "document.body.appendChild(a); a.click(); a.remove();"
                        "window.open('ftp://example.com/refused', '_blank');"
                        "return true;");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(pump_until([&] { return launched_->size() > before; }, 20s));
  pump_for(500ms);
  EXPECT_EQ(std::vector<std::string>(launched_->begin() + before, launched_->end()),
            std::vector<std::string>{"https://example.com/help"});
  EXPECT_TRUE(is_app_page(webkit_web_view_get_uri(main_view())));
}

TEST_F(ShellX11Test, RefusedAndUnknownCommands) {
  EXPECT_EQ(invoke_from(main_view(), "set_tracking_state", "{isTracking: true}"),
            R"({"err":"Command set_tracking_state not allowed by ACL"})");
  EXPECT_EQ(invoke_from(countdown_view(), "plugin:os|locale"),
            R"({"err":"Command plugin:os|locale not allowed by ACL"})");
  EXPECT_EQ(invoke_from(main_view(), "Get_Settings"),
            R"({"err":"Command Get_Settings not allowed by ACL"})");
  // Granted and dispatched; this application registers no managed states.
  EXPECT_EQ(invoke_from(main_view(), "get_settings"),
            R"({"err":"state not managed for field `state` on command `get_settings`. You must )"
            R"(call `.manage()` before using this command"})");
}

// What reaches the message handler and is refused before any of the call is read.
TEST_F(ShellX11Test, ForeignAndOversizedMessagesAreRefusedUnread) {
  const std::string too_long = R"({"err":"message refused: longer than 4194304 characters"})";
  const std::string foreign = R"({"err":"message from a foreign page refused"})";
  EXPECT_EQ(invoke_from(main_view(), "get_app_version", "{pad: 'x'.repeat(5 << 20)}"), too_long);

  const struct {
    const char* message;
    std::string reply;
  } posted[] = {
      {R"({origin: location.origin, text: '{"cmd":"get_app_version"}'})", R"({"ok":"1.0.8"})"},
      {R"({origin: location.origin, text: 'x'.repeat((4 << 20) + 1)})", too_long},
      {R"({origin: location.origin, text: {cmd: "get_app_version"}})",
       R"({"err":"malformed command call: no message text"})"},
      {R"({origin: "http://127.0.0.1:9", text: '{"cmd":"get_app_version"}'})", foreign},
      {R"('{"cmd":"get_app_version"}')", foreign},
  };
  const std::string world(kBridgeWorld);
  for (const auto& p : posted) {
    auto reply = run_js(main_view(),
                        std::string("return await window.webkit.messageHandlers.vl.postMessage(") +
                            p.message + ");",
                        world.c_str());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, p.reply) << p.message;
  }
}

TEST_F(ShellX11Test, TheWindowsStayOnTheApplicationsPages) {
  vl::testing::FakeService outside;
  outside.on("GET", "/away",
             vl::testing::Reply{.body = "<p>away</p>", .content_type = "text/html"});
  const std::string away = fmt::format("'{}'", outside.url("/away"));
  ASSERT_TRUE(run_js(main_view(), "location.href = " + away + "; return true;"));
  ASSERT_TRUE(run_js(main_view(), "window.open(" + away +
                                      ");"
                                      "const a = document.createElement('a');"
                                      "a.href = " +
                                      away +
                                      "; a.target = '_blank';"
                                      "document.body.appendChild(a); a.click(); a.remove();"
                                      "return true;"));
  ASSERT_TRUE(run_js(countdown_view(), "location.assign(" + away + "); return true;"));
  pump_for(1500ms);
  EXPECT_TRUE(outside.requests().empty());
  EXPECT_TRUE(is_app_page(webkit_web_view_get_uri(main_view())));
  EXPECT_TRUE(is_app_page(webkit_web_view_get_uri(countdown_view())));
  EXPECT_EQ(invoke_from(main_view(), "get_app_version"), R"({"ok":"1.0.8"})");
}

TEST_F(ShellX11Test, EmitAllReachesEveryWindowFromAnyThread) {
  const std::string record =
      "window.__events = [];"
      "window.vlShell.listen('tracking-status', (payload) => "
      "  window.__events.push(['tracking-status', payload]));"
      "return true;";
  ASSERT_TRUE(run_js(main_view(), record));
  ASSERT_TRUE(run_js(countdown_view(), record));

  std::thread sender([this] {
    shell().emit_all("tracking-status", commands::JsonText{R"({"status":"active","n":1})"});
  });
  sender.join();

  for (WebKitWebView* view : {main_view(), countdown_view()}) {
    std::string seen;
    ASSERT_TRUE(pump_until(
        [&] {
          auto events = run_js(view, "return JSON.stringify(window.__events);");
          seen = events ? *events : "";
          return seen != R"("[]")" && !seen.empty();
        },
        10s));
    EXPECT_EQ(seen, R"("[[\"tracking-status\",{\"status\":\"active\",\"n\":1}]]")");
  }
}

TEST_F(ShellX11Test, LocalStorageIsSharedByBothWindows) {
  ASSERT_TRUE(run_js(main_view(), "localStorage.setItem('shared-key', 'from-main'); return true;"));
  std::string stored;
  EXPECT_TRUE(pump_until(
      [&] {
        auto read = run_js(countdown_view(), "return localStorage.getItem('shared-key');");
        stored = read ? *read : read.error();
        return stored == R"("from-main")";
      },
      10s))
      << stored;
}

TEST_F(ShellX11Test, ScreenshotOfTheMainWindowIsNotBlank) {
  GtkWindow* main = shell().window("main");
  // The front end draws a plain background for now: put a mark on it to find on screen.
  ASSERT_TRUE(run_js(main_view(),
                     "const mark = document.createElement('div');"
                     "mark.id = 'shot-mark';"
                     "mark.textContent = 'Vantrell';"
                     "mark.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px;"
                     "background:rgb(200,30,30);color:white;font-size:40px';"
                     "document.body.appendChild(mark);"
                     "return true;"));
  gtk_window_present(main);
  pump_for(1000ms);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(main));
  ASSERT_NE(gdk, nullptr);
  const int width = gdk_window_get_width(gdk);
  const int height = gdk_window_get_height(gdk);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, width, height);
  ASSERT_NE(shot, nullptr);

  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 2) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 2) {
      const guchar* p = pixels + y * stride + x * channels;
      colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  }
  const std::string saved = (dir_->path() / "main.png").string();
  gdk_pixbuf_save(shot, saved.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  EXPECT_GE(colours.size(), 3u) << "the window looks blank; see " << saved;
  EXPECT_TRUE(colours.contains(200u << 16 | 30u << 8 | 30u)) << "the page's mark is not on screen";
}

TEST(ShellWindowEvents, CloseFocusAndDestroyReachTheHandler) {
  testing::TempDir dir;
  const auto context = *config::build_app_context(assets::embedded_assets());
  app::Application app(context, {.web_data_dir = dir.path() / "webview", .commands = {}});
  std::vector<std::pair<std::string, WindowEvent::Kind>> events;
  bool keep_open = true;
  app.shell().set_window_event_handler([&](WindowEvent& event) {
    events.emplace_back(event.label, event.kind);
    if (event.kind == WindowEvent::Kind::CloseRequested) event.prevent_close = keep_open;
  });
  ASSERT_TRUE(app.start());
  GtkWindow* main = app.shell().window("main");
  pump_for(300ms);

  using Kind = WindowEvent::Kind;
  auto seen = [&](const std::string& label, Kind kind) {
    return std::find(events.begin(), events.end(), std::pair{label, kind}) != events.end();
  };

  // A synthetic focus change, as a window manager would send it.
  GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
  focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(main))));
  focus->focus_change.in = TRUE;
  gtk_widget_send_focus_change(GTK_WIDGET(main), focus);
  focus->focus_change.in = FALSE;
  gtk_widget_send_focus_change(GTK_WIDGET(main), focus);
  gdk_event_free(focus);
  EXPECT_TRUE(seen("main", Kind::Focused));
  EXPECT_TRUE(seen("main", Kind::Unfocused));

  gtk_window_close(main);
  pump_for(300ms);
  EXPECT_TRUE(seen("main", Kind::CloseRequested));
  EXPECT_NE(app.shell().window("main"), nullptr) << "the handler kept it open";
  EXPECT_FALSE(seen("main", Kind::Destroyed));

  keep_open = false;
  gtk_window_close(main);
  EXPECT_TRUE(pump_until([&] { return seen("main", Kind::Destroyed); }, 5s));
  EXPECT_EQ(app.shell().window("main"), nullptr);
  EXPECT_EQ(app.shell().web_view("main"), nullptr);
  EXPECT_NE(app.shell().window("countdown"), nullptr);
}

TEST(ShellWindowEvents, WithoutAHandlerClosingTheMainWindowEndsTheLoop) {
  testing::TempDir dir;
  const auto context = *config::build_app_context(assets::embedded_assets());
  app::Application app(context, {.web_data_dir = dir.path() / "webview", .commands = {}});
  ASSERT_TRUE(app.start());
  g_timeout_add(
      300,
      [](gpointer window) -> gboolean {
        gtk_window_close(GTK_WINDOW(window));
        return G_SOURCE_REMOVE;
      },
      app.shell().window("main"));
  app.run();  // returns once the main window is gone
  EXPECT_EQ(app.shell().window("main"), nullptr);
}

// Adds a cookie to the shared jar, or lists the jar's cookies for `uri`.
void add_cookie(WebKitWebContext* context, const char* name) {
  SoupCookie* cookie = soup_cookie_new(name, "1", "vantrell.example", "/", 3600);
  bool done = false;
  webkit_cookie_manager_add_cookie(
      webkit_web_context_get_cookie_manager(context), cookie, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        *static_cast<bool*>(data) = true;
      },
      &done);
  pump_until([&] { return done; }, 10s);
  soup_cookie_free(cookie);
}

std::string cookie_names(WebKitWebContext* context) {
  std::optional<std::string> names;
  webkit_cookie_manager_get_cookies(
      webkit_web_context_get_cookie_manager(context), "https://vantrell.example/", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                  result, nullptr);
        std::string out;
        for (GList* c = cookies; c; c = c->next) {
          out += soup_cookie_get_name(static_cast<SoupCookie*>(c->data));
          out += ';';
        }
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        *static_cast<std::optional<std::string>*>(data) = out;
      },
      &names);
  pump_until([&] { return names.has_value(); }, 10s);
  return names.value_or("no answer");
}

bool on_app_origin(WebKitWebView* view) {
  auto origin = run_js(view, "return document.readyState === 'complete' && location.origin;");
  return origin && *origin == R"("vantrell://localhost")";
}

// One run of the application that stores a local-storage entry and a cookie.
void store_web_data(const config::Context& context, const std::filesystem::path& stores) {
  app::Application app(context, {.web_data_dir = stores, .commands = {}});
  ASSERT_TRUE(app.start());
  WebKitWebView* view = app.shell().web_view("main");
  ASSERT_TRUE(pump_until([&] { return on_app_origin(view); }, 60s));
  ASSERT_TRUE(run_js(view, "localStorage.setItem('kept', 'yes'); return true;"));
  add_cookie(webkit_web_view_get_context(view), "kept_cookie");
  pump_for(1500ms);
}

// The web data of one run is there in the next.
TEST(ShellRestart, LocalStorageAndCookiesSurviveARestart) {
  testing::TempDir dir;
  const auto context = *config::build_app_context(assets::embedded_assets());
  ASSERT_NO_FATAL_FAILURE(store_web_data(context, dir.path() / "webview"));
  pump_for(500ms);

  app::Application again(context, {.web_data_dir = dir.path() / "webview", .commands = {}});
  ASSERT_TRUE(again.start());
  WebKitWebView* view = again.shell().web_view("countdown");
  ASSERT_TRUE(pump_until([&] { return on_app_origin(view); }, 60s));
  auto kept = run_js(view, "return localStorage.getItem('kept');");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, R"("yes")");
  EXPECT_EQ(cookie_names(webkit_web_view_get_context(view)), "kept_cookie;");
}

// A foreign page that got into a window anyway (here past the navigation policy, which the
// test takes away) finds no way to the commands and hears no event.
TEST(ShellIsolation, AForeignPageInAWindowGetsNoEventsAndReachesNoCommand) {
  vl::testing::FakeService outside;
  outside.on(
      "GET", "/page",
      vl::testing::Reply{.body = "<html><body>outside</body></html>", .content_type = "text/html"});
  testing::TempDir dir;
  const auto context = *config::build_app_context(assets::embedded_assets());
  app::Application app(context, {.web_data_dir = dir.path() / "webview", .commands = {}});
  std::vector<std::string> dispatched;
  app.shell().set_invoke_handler([&](commands::Invocation& invocation) {
    dispatched.push_back(invocation.command);
    return false;
  });
  ASSERT_TRUE(app.start());
  WebKitWebView* view = app.shell().web_view("main");
  ASSERT_TRUE(pump_until([&] { return on_app_origin(view); }, 60s));
  // The page's own calls reach the dispatcher.
  EXPECT_EQ(invoke_from(view, "get_app_version"), R"({"err":"Command get_app_version not found"})");
  auto asked = [&] { return std::count(dispatched.begin(), dispatched.end(), "get_app_version"); };
  ASSERT_EQ(asked(), 1);

  const guint decide = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  while (gulong id =
             g_signal_handler_find(view, G_SIGNAL_MATCH_ID, decide, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_disconnect(view, id);
  }
  std::optional<std::string> loaded;
  const gulong watch = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) {
          *static_cast<std::optional<std::string>*>(data) = webkit_web_view_get_uri(v);
        }
      }),
      &loaded);
  webkit_web_view_load_uri(view, outside.url("/page").c_str());
  ASSERT_TRUE(pump_until([&] { return loaded.has_value(); }, 30s));
  g_signal_handler_disconnect(view, watch);
  ASSERT_EQ(loaded, outside.url("/page"));
  auto at = run_js(view, "return location.origin;");
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(*at, fmt::format("\"{}\"", outside.url()));

  auto reach =
      run_js(view, "return [typeof window.vlShell, typeof window.webkit?.messageHandlers];");
  ASSERT_TRUE(reach) << reach.error();
  EXPECT_EQ(*reach, R"(["undefined","undefined"])");

  // Whatever shape an event could take, nothing arrives.
  ASSERT_TRUE(run_js(view,
                     "window.__seen = [];"
                     "window.addEventListener('message', (e) => window.__seen.push(e.data));"
                     "window.__vlDeliver = (...a) => window.__seen.push(a);"
                     "window.__vlEmit = (...a) => window.__seen.push(a);"
                     "return true;"));
  app.shell().emit_all("activity-logged", commands::JsonText{R"({"title":"Quarterly report"})"});
  pump_for(1000ms);
  auto seen = run_js(view, "return window.__seen;");
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_EQ(*seen, "[]");

  // Even a message in the handler's own world, claiming the application's origin, is
  // refused: the window no longer shows one of its pages.
  const std::string world(kBridgeWorld);
  auto posted = run_js(view,
                       "return await window.webkit.messageHandlers.vl.postMessage("
                       "{origin: 'vantrell://localhost', text: '{\"cmd\":\"get_app_version\"}'});",
                       world.c_str());
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_EQ(*posted, R"({"err":"message from a foreign page refused"})");
  EXPECT_EQ(asked(), 1);
}

// The start-up says the database is ready once, usually before the page's script listens: a
// page that loads or listens later still hears that, once per load; an ordinary event sent
// before the page listened stays lost to it.
TEST(ShellStartupEvents, APageThatLoadsOrListensLaterHearsTheLastingOnesOnce) {
  testing::TempDir dir;
  const auto context = *config::build_app_context(assets::embedded_assets());
  app::Application app(context, {.web_data_dir = dir.path() / "webview", .commands = {}});
  // Listens once the page's own scripts run, as the front end does.
  app.shell().add_page_script(
      "window.__heard = [];"
      "document.addEventListener('DOMContentLoaded', () => {"
      "  for (const name of ['db-ready', 'app-initialized', 'tracking-status'])"
      "    window.vlShell.listen(name, (payload) => window.__heard.push([name, payload]));"
      "});");
  // Before any window exists, and from another thread while the pages load.
  app.shell().emit_all("db-ready", commands::JsonText{"true"});
  ASSERT_TRUE(app.start());
  std::thread sender([&] {
    app.shell().emit_all("tracking-status", commands::JsonText{R"({"status":"active"})"});
    app.shell().emit_all("app-initialized", commands::JsonText{"true"});
  });
  sender.join();

  auto heard = [&](WebKitWebView* view) {
    auto events = run_js(view, "return JSON.stringify(window.__heard ?? null);");
    return events ? *events : "ERROR " + events.error();
  };
  const std::string both = R"("[[\"db-ready\",true],[\"app-initialized\",true]]")";
  for (const char* label : {"main", "countdown"}) {
    WebKitWebView* view = app.shell().web_view(label);
    ASSERT_TRUE(pump_until([&] { return on_app_origin(view); }, 60s)) << label;
    ASSERT_TRUE(pump_until([&] { return heard(view) == both; }, 10s))
        << label << " heard " << heard(view);
  }
  WebKitWebView* main = app.shell().web_view("main");
  // The same outcome said again is not heard again; a listener that comes late hears it.
  app.shell().emit_all("db-ready", commands::JsonText{"true"});
  ASSERT_TRUE(run_js(main,
                     "window.vlShell.listen('db-ready', (p) => window.__late = [p]);"
                     "await new Promise((r) => setTimeout(r, 0));"
                     "return true;"));
  pump_for(1000ms);
  EXPECT_EQ(heard(main), both) << "heard more than once";
  EXPECT_EQ(*run_js(main, "return JSON.stringify(window.__late ?? null);"), R"("[true]")");

  // A new load of the page hears them again, once each. The reload is asynchronous: until
  // it has replaced the document, the old one still holds what it heard.
  ASSERT_TRUE(run_js(main, "window.__old = true; return true;"));
  webkit_web_view_reload(main);
  auto new_document = [&] {
    auto old = run_js(main, "return window.__old === true;");
    return old && *old == "false";
  };
  ASSERT_TRUE(pump_until(new_document, 60s));
  EXPECT_TRUE(pump_until([&] { return heard(main) == both; }, 60s)) << heard(main);
  pump_for(1000ms);
  EXPECT_EQ(heard(main), both);
}

// The web view's stores hold the session's cookies and the pages' storage.
TEST(ShellWebStores, AreTheOwnersAlone) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const fs::path stores = dir.path() / "webview";
  // An earlier run left them open to others.
  fs::create_directories(stores / "data");
  fs::permissions(stores, fs::perms::all);
  fs::permissions(stores / "data", fs::perms::all);
  const auto context = *config::build_app_context(assets::embedded_assets());
  ASSERT_NO_FATAL_FAILURE(store_web_data(context, stores));
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  for (const fs::path& folder : {stores, stores / "data", stores / "cache"}) {
    EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
  }
  bool cookies = false;
  for (const auto& entry : fs::directory_iterator(stores)) {
    if (!entry.path().filename().string().starts_with("cookies.sqlite")) continue;
    cookies = true;
    EXPECT_EQ(mode(entry.path()), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
  }
  EXPECT_TRUE(cookies);
}

// Waits for the main window of process `pid`; false when it ends or the time is up.
bool shows_main_window(pid_t pid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool shown = false;
  const auto end = Clock::now() + 90s;
  while (!shown && Clock::now() < end && waitpid(pid, nullptr, WNOHANG) == 0) {
    shown =
        testing::window_of(display, DefaultRootWindow(display), pid, "Vantrell Desktop App") != 0;
    if (!shown) std::this_thread::sleep_for(100ms);
  }
  XCloseDisplay(display);
  return shown;
}

// The environment of the web process that `parent` started; empty when there is none.
std::vector<std::string> web_process_environment(pid_t parent) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::ifstream stat_file(entry.path() / "stat");
    const std::string stat{std::istreambuf_iterator<char>(stat_file), {}};
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    if (stat.substr(open + 1, close - open - 1) != "WebKitWebProces" ||
        std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) != 1 || ppid != parent)
      continue;
    std::ifstream environ_file(entry.path() / "environ");
    std::vector<std::string> variables;
    for (std::string variable; std::getline(environ_file, variable, '\0');)
      variables.push_back(variable);
    return variables;
  }
  return {};
}

// Runs a while past the first seconds (in the sanitizer build a report there ends the
// program), then ends on SIGTERM.
TEST(RealProgram, StartsOpensTheMainWindowAndKeepsRunning) {
  testing::TempDir dir;
  const std::string errors = (dir.path() / "stderr.txt").string();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const auto started = Clock::now();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    execl(VL_APP_BINARY, VL_APP_BINARY, nullptr);
    _exit(127);
  }
  close(out[1]);

  EXPECT_TRUE(shows_main_window(pid));
  while (Clock::now() < started + 20s && waitpid(pid, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program is still running";
  // The pages' process runs without JavaScriptCore's optimising tiers and collects on its
  // own thread.
  const auto web = web_process_environment(pid);
  for (const char* setting :
       {"JSC_useDFGJIT=false", "JSC_useConcurrentGC=false", "JSC_numberOfGCMarkers=1"}) {
    EXPECT_NE(std::find(web.begin(), web.end(), setting), web.end())
        << setting << " among " << web.size() << " variables";
  }

  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::string printed;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) printed.append(buffer, size_t(n));
  close(out[0]);
  EXPECT_NE(printed.find("🚀 Vantrell Desktop App starting...\n"), std::string::npos) << printed;
  std::ifstream error_file(errors);
  const std::string error_text{std::istreambuf_iterator<char>(error_file), {}};
  EXPECT_EQ(error_text.find("runtime error:"), std::string::npos) << error_text;
  EXPECT_EQ(error_text.find("Sanitizer"), std::string::npos) << error_text;
}

// The real program started in `home` (its data and configuration folders) with `args`.
pid_t start_program(const testing::TempDir& home, std::vector<std::string> args = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(VL_APP_BINARY)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(VL_APP_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status of `pid` once it ends within the time; nothing while it runs on.
std::optional<int> exit_status(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

TEST(RealProgram, ASecondStartHandsOverAndAKilledFirstDoesNotBlockTheNext) {
  testing::TempDir home;
  const pid_t first = start_program(home);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(shows_main_window(first));

  const pid_t second = start_program(home, {"--from-second", "two words"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(exit_status(second, 60s), std::optional<int>(0));
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first instance runs on";

  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  const pid_t third = start_program(home);
  ASSERT_GT(third, 0);
  EXPECT_TRUE(shows_main_window(third)) << "a start after a crash runs";
  kill(third, SIGTERM);
  if (!exit_status(third, 30s)) {
    kill(third, SIGKILL);
    waitpid(third, nullptr, 0);
  }
}

}  // namespace
}  // namespace vl::shell
