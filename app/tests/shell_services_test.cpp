// The shell's own services through the pages' invoke path ("plugin:{area}|{command}"), on a
// private D-Bus session.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/capabilities.h"
#include "json/value.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "shell/invoke.h"
#include "shell/services.h"
#include "testing/temp_dir.h"

namespace vl::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

json::Value parse(std::string_view text) { return *json::parse(text); }

// Turns the default main context until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

// "ok <json>" or "err <text>": the answer the page would get.
std::string invoke(ShellServices& services, std::string command, std::string_view args = "{}",
                   std::string window = "main") {
  auto promise = std::make_shared<std::promise<commands::Answer>>();
  auto answer = promise->get_future();
  route_invocation(
      config::app_capabilities(),
      [&](commands::Invocation& invocation) { return services.handle(invocation); },
      commands::Invocation{.command = std::move(command),
                           .payload = {.args = parse(args)},
                           .window = std::move(window),
                           .reply = commands::Reply([promise](commands::Answer a) {
                             promise->set_value(std::move(a));
                           })},
      true);
  if (answer.wait_for(30s) != std::future_status::ready) return "no answer";
  auto got = answer.get();
  return got ? "ok " + got->text : "err " + got.error();
}

// The program run again as a helper: `test` is one of the helper tests below, `env` its
// instructions. Its standard output comes back through the pipe.
struct Helper {
  pid_t pid = -1;
  int out = -1;

  Helper(const std::string& test, const std::string& env) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      const std::string filter = "--gtest_filter=" + test;
      const std::string setting = "VL_TEST_HELPER=" + env;
      putenv(const_cast<char*>(setting.c_str()));
      execl("/proc/self/exe", "helper", filter.c_str(), nullptr);
      _exit(127);
    }
    close(pipe_fds[1]);
    out = pipe_fds[0];
  }
  ~Helper() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  // Waits until the helper printed `word`.
  bool said(const std::string& word) {
    std::string seen;
    char c = 0;
    while (seen.find(word) == std::string::npos && read(out, &c, 1) == 1) seen += c;
    return seen.find(word) != std::string::npos;
  }
  void kill_now() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

const char* helper_setting() { return std::getenv("VL_TEST_HELPER"); }

class ShellServicesTest : public ::testing::Test {
 protected:
  ServicesOptions options() {
    ServicesOptions o;
    o.data_dir = dir_ / "data";
    o.autostart = std::make_shared<commands::XdgAutostart>("vantrell", "Vantrell Desktop App",
                                                           "/opt/Vantrell/vantrell");
    o.opener_scope = config::app_capabilities().opener_scope();
    o.launcher = [this](const std::string& uri) -> Status<> {
      std::lock_guard lock(mutex_);
      launched_.push_back(uri);
      return ok_unit;
    };
    o.start = {.args = {"vantrell"}, .cwd = "/"};
    return o;
  }
  std::unique_ptr<ShellServices> create() {
    auto services = ShellServices::create(options());
    EXPECT_TRUE(services) << services.error();
    return services ? std::move(*services) : nullptr;
  }
  std::vector<std::string> launched() {
    std::lock_guard lock(mutex_);
    return launched_;
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "bin", dir_ / "share", dir_ / "tmp", dir_ / "config"};
  std::mutex mutex_;
  std::vector<std::string> launched_;
};

// ---- key-value store ----

TEST_F(ShellServicesTest, StoreKeepsValuesAcrossARestart) {
  {
    auto services = create();
    ASSERT_TRUE(services);
    ASSERT_EQ(invoke(*services, "plugin:store|load", R"({"path":"store.dat"})"), "ok 1");
    // Both windows share one store.
    EXPECT_EQ(invoke(*services, "plugin:store|load", R"({"path":"store.dat"})", "countdown"),
              "ok 1");
    EXPECT_EQ(invoke(*services, "plugin:store|get", R"({"rid":1,"key":"accessToken"})"), "ok null");
    EXPECT_EQ(
        invoke(*services, "plugin:store|set", R"({"rid":1,"key":"accessToken","value":"t1"})"),
        "ok null");
    EXPECT_EQ(invoke(*services, "plugin:store|set",
                     R"({"rid":1,"key":"user","value":{"userId":"7","n":[1,2.5,true]}})"),
              "ok null");
    EXPECT_EQ(invoke(*services, "plugin:store|set", R"({"rid":1,"key":"gone","value":1})"),
              "ok null");
    EXPECT_EQ(invoke(*services, "plugin:store|delete", R"({"rid":1,"key":"gone"})"), "ok true");
    EXPECT_EQ(invoke(*services, "plugin:store|delete", R"({"rid":1,"key":"gone"})"), "ok false");
    EXPECT_EQ(invoke(*services, "plugin:store|get", R"({"rid":1,"key":"accessToken"})"),
              "ok \"t1\"");
    EXPECT_EQ(invoke(*services, "plugin:store|save", R"({"rid":1})"), "ok null");
    // Set after the save: not kept.
    EXPECT_EQ(invoke(*services, "plugin:store|set", R"({"rid":1,"key":"unsaved","value":1})"),
              "ok null");
  }
  const fs::path file = dir_ / "data" / "store.dat";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  auto services = create();
  ASSERT_TRUE(services);
  ASSERT_EQ(invoke(*services, "plugin:store|load", R"({"path":"store.dat"})"), "ok 1");
  EXPECT_EQ(invoke(*services, "plugin:store|get", R"({"rid":1,"key":"user"})"),
            R"(ok {"n":[1,2.5,true],"userId":"7"})");
  EXPECT_EQ(invoke(*services, "plugin:store|keys", R"({"rid":1})"), R"(ok ["accessToken","user"])");
  EXPECT_EQ(invoke(*services, "plugin:store|has", R"({"rid":1,"key":"unsaved"})"), "ok false");
}

TEST_F(ShellServicesTest, StoreRefusesNamesOutsideItsFolderAndBadCalls) {
  auto services = create();
  ASSERT_TRUE(services);
  for (const char* name : {"../store.dat", "/etc/passwd", "", "a/../../b", ".", "sub/.."}) {
    EXPECT_TRUE(invoke(*services, "plugin:store|load",
                       json::dump(json::Value(json::Value::Object{{"path", json::Value(name)}})))
                    .starts_with("err invalid store path"))
        << name;
  }
  const struct {
    const char* command;
    const char* args;
    const char* answer;
  } cases[] = {
      {"plugin:store|get", R"({"rid":9,"key":"k"})", "err store 9 is not open"},
      {"plugin:store|get", R"({"key":"k"})", "err invalid args for command get: missing key rid"},
      {"plugin:store|set", R"({"rid":"1","key":"k","value":1})",
       "err invalid args for command set: rid is not a resource id"},
      {"plugin:store|load", R"({"path":5})",
       "err invalid args for command load: path is not a text"},
      {"plugin:notification|batch", R"({})", "err Command plugin:notification|batch not found"},
      {"plugin:os|locale", R"({})", "err Command plugin:os|locale not allowed by ACL"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(invoke(*services, c.command, c.args), c.answer) << c.command;
  // A store below a folder that does not exist yet is saved there.
  ASSERT_EQ(invoke(*services, "plugin:store|load", R"({"path":"sub/s.dat"})"), "ok 1");
  EXPECT_EQ(invoke(*services, "plugin:store|save", R"({"rid":1})"), "ok null");
  EXPECT_TRUE(fs::exists(dir_ / "data" / "sub" / "s.dat"));
}

TEST_F(ShellServicesTest, AnUnreadableStoreFileStartsEmptyAndIsReplacedOnSave) {
  dir_.write("data/store.dat", "{\"accessToken\": \"t");
  auto services = create();
  ASSERT_TRUE(services);
  ASSERT_EQ(invoke(*services, "plugin:store|load", R"({"path":"store.dat"})"), "ok 1");
  EXPECT_EQ(invoke(*services, "plugin:store|length", R"({"rid":1})"), "ok 0");
  EXPECT_EQ(invoke(*services, "plugin:store|set", R"({"rid":1,"key":"k","value":"v"})"), "ok null");
  EXPECT_EQ(invoke(*services, "plugin:store|save", R"({"rid":1})"), "ok null");
  EXPECT_EQ(testing::TempDir::read(dir_ / "data" / "store.dat"), R"({"k":"v"})");
}

// Helper: saves ever larger stores until killed.
TEST(StoreWriterHelper, SavesUntilKilled) {
  const char* folder = helper_setting();
  if (!folder) GTEST_SKIP() << "runs only as a helper";
  KeyValueStores stores{fs::path(folder)};
  auto id = *stores.load("store.dat");
  std::cout << "writing" << std::endl;
  for (int generation = 0;; ++generation) {
    ASSERT_TRUE(stores.set(id, "generation", json::Value(generation)));
    ASSERT_TRUE(
        stores.set(id, "bulk", json::Value(std::string(2 << 20, char('a' + generation % 26)))));
    ASSERT_TRUE(stores.save(id));
  }
}

// A process killed while it writes the store leaves a whole file: the old one or the new.
TEST_F(ShellServicesTest, AWriterKilledMidWriteLeavesAWholeStore) {
  dir_.write("data/store.dat", R"({"generation":"old"})");
  for (auto delay : {0ms, 40ms, 150ms}) {
    Helper writer("StoreWriterHelper.SavesUntilKilled", (dir_ / "data").string());
    ASSERT_TRUE(writer.said("writing"));
    std::this_thread::sleep_for(delay);
    writer.kill_now();
    auto parsed = json::parse(testing::TempDir::read(dir_ / "data" / "store.dat"));
    ASSERT_TRUE(parsed && parsed->is_object()) << "after " << delay.count() << " ms";
    const json::Value* generation = parsed->find("generation");
    ASSERT_TRUE(generation);
    if (const json::Value* bulk = parsed->find("bulk")) {
      EXPECT_EQ(bulk->as_string().size(), std::size_t{2 << 20});
    } else {
      EXPECT_EQ(*generation, json::Value("old"));
    }
  }
  auto services = create();
  ASSERT_TRUE(services);
  EXPECT_EQ(invoke(*services, "plugin:store|load", R"({"path":"store.dat"})"), "ok 1");
  EXPECT_EQ(invoke(*services, "plugin:store|has", R"({"rid":1,"key":"generation"})"), "ok true");
}

// ---- notifications ----

// The desktop's notification server, as far as the notifications use it, on the test's bus.
class FakeNotificationServer {
 public:
  struct Shown {
    std::string app, title, body;
  };

  FakeNotificationServer() : thread_([this] { run(); }) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 20s, [this] { return owned_ || failed_; });
  }
  ~FakeNotificationServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  bool owned() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static constexpr const char* kXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    const std::string name = method;
    if (name == "Notify") {
      const gchar *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
      guint32 replaces = 0;
      g_variant_get_child(parameters, 0, "&s", &app);
      g_variant_get_child(parameters, 1, "u", &replaces);
      g_variant_get_child(parameters, 2, "&s", &icon);
      g_variant_get_child(parameters, 3, "&s", &title);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        std::lock_guard lock(self->mutex_);
        self->shown_.push_back({app, title, body});
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* bus =
        address
            ? g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &error)
            : nullptr;
    g_free(address);
    if (error) g_error_free(error);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    if (bus) {
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      g_bus_own_name_on_connection(
          bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<FakeNotificationServer*>(data);
            std::lock_guard lock(self->mutex_);
            self->owned_ = true;
            self->changed_.notify_all();
          },
          [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<FakeNotificationServer*>(data);
            std::lock_guard lock(self->mutex_);
            self->failed_ = true;
            self->changed_.notify_all();
          },
          this, nullptr);
    } else {
      std::lock_guard lock(mutex_);
      failed_ = true;
      changed_.notify_all();
    }
    g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false, failed_ = false;
  std::vector<Shown> shown_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

TEST_F(ShellServicesTest, NotificationsAreGrantedAndReachTheServer) {
  auto services = create();
  ASSERT_TRUE(services);
  EXPECT_EQ(invoke(*services, "plugin:notification|is_permission_granted"), "ok true");
  EXPECT_EQ(invoke(*services, "plugin:notification|request_permission"), "ok \"granted\"");

  // Without a server the call fails, and says so.
  EXPECT_TRUE(invoke(*services, "plugin:notification|notify",
                     R"({"options":{"title":"⏰ Break Ended","body":"b"}})")
                  .starts_with("err cannot show the notification: "));

  FakeNotificationServer server;
  ASSERT_TRUE(server.owned());
  EXPECT_EQ(
      invoke(*services, "plugin:notification|notify",
             R"({"options":{"title":"⏰ Break Ended","body":"Your lunch break lasted 00:30:00."}})"),
      "ok null");
  EXPECT_EQ(
      invoke(*services, "plugin:notification|notify", R"({"options":{"title":"Only a title"}})"),
      "ok null");
  EXPECT_EQ(invoke(*services, "plugin:notification|notify", R"({"options":{"body":"no title"}})"),
            "err invalid args for command notify: missing key title");
  const auto shown = server.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].app, "Vantrell Desktop App");
  EXPECT_EQ(shown[0].title, "⏰ Break Ended");
  EXPECT_EQ(shown[0].body, "Your lunch break lasted 00:30:00.");
  EXPECT_EQ(shown[1].title, "Only a title");
  EXPECT_EQ(shown[1].body, "");
}

// ---- opener ----

TEST_F(ShellServicesTest, OpenerOpensOnlyItsSchemesAndExistingPaths) {
  auto services = create();
  ASSERT_TRUE(services);
  const struct {
    const char* url;
    bool opens;
  } urls[] = {
      {"https://app.example.com/reports?x=1", true},
      {"http://example.com", true},
      {"mailto:help@example.com", true},
      {"tel:+15550100", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ms-settings:notifications", false},
      {"HTTPS://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--new-window", false},
      {"ftp://example.com", false},
      {"", false},
  };
  for (const auto& c : urls) {
    const std::string args =
        json::dump(json::Value(json::Value::Object{{"url", json::Value(c.url)}}));
    const std::string answer = invoke(*services, "plugin:opener|open_url", args);
    if (c.opens) {
      EXPECT_EQ(answer, "ok null") << c.url;
    } else {
      EXPECT_EQ(answer, std::string("err Not allowed to open url ") + c.url) << c.url;
    }
  }
  const fs::path report = dir_.write("reports/day 1.txt", "x");
  const auto path_args = [](const fs::path& p) {
    return json::dump(json::Value(json::Value::Object{{"path", json::Value(p.string())}}));
  };
  EXPECT_EQ(invoke(*services, "plugin:opener|open_path", path_args(report)), "ok null");
  EXPECT_EQ(invoke(*services, "plugin:opener|reveal_item_in_dir", path_args(report)), "ok null");
  EXPECT_TRUE(invoke(*services, "plugin:opener|open_path", path_args("reports/day 1.txt"))
                  .starts_with("err Not allowed to open path"));
  EXPECT_TRUE(invoke(*services, "plugin:opener|open_path", path_args(dir_ / "missing"))
                  .starts_with("err Failed to open path"));

  std::vector<std::string> expected;
  for (const auto& c : urls) {
    if (c.opens) expected.emplace_back(c.url);
  }
  expected.push_back("file://" + (dir_ / "reports").string() + "/day%201.txt");
  expected.push_back("file://" + (dir_ / "reports").string());
  EXPECT_EQ(launched(), expected);

  // A link a page opens in a new window follows the same scope.
  services->open_new_window_link("https://example.com/help");
  services->open_new_window_link("file:///etc/passwd");
  EXPECT_EQ(launched().back(), "https://example.com/help");
  EXPECT_EQ(launched().size(), expected.size() + 1);
}

// ---- start at login ----

TEST_F(ShellServicesTest, AutostartWritesAndRemovesTheDesktopEntry) {
  auto services = create();
  ASSERT_TRUE(services);
  const fs::path entry = dir_ / "config" / "autostart" / "vantrell.desktop";
  EXPECT_EQ(invoke(*services, "plugin:autostart|is_enabled"), "ok false");
  EXPECT_EQ(invoke(*services, "plugin:autostart|disable"), "ok null");
  EXPECT_EQ(invoke(*services, "plugin:autostart|enable"), "ok null");
  EXPECT_EQ(invoke(*services, "plugin:autostart|is_enabled"), "ok true");
  EXPECT_EQ(testing::TempDir::read(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vantrell Desktop App\n"
            "Exec=\"/opt/Vantrell/vantrell\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // Enabling again rewrites the same entry.
  EXPECT_EQ(invoke(*services, "plugin:autostart|enable"), "ok null");
  EXPECT_EQ(invoke(*services, "plugin:autostart|disable"), "ok null");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(invoke(*services, "plugin:autostart|is_enabled"), "ok false");
}

// ---- operating-system information and the macOS permissions ----

TEST_F(ShellServicesTest, PlatformFactsAndMacPermissions) {
  auto services = create();
  ASSERT_TRUE(services);
  EXPECT_EQ(invoke(*services, "plugin:macos-permissions|check_screen_recording_permission"),
            "ok true");
  EXPECT_EQ(invoke(*services, "plugin:macos-permissions|request_accessibility_permission"),
            "ok true");
  const OsInfo& info = services->os_info();
  EXPECT_EQ(info.platform, "linux");
  EXPECT_FALSE(info.arch.empty());
  EXPECT_FALSE(info.version.empty());

  const struct {
    const char* posix;
    const char* bcp47;
  } locales[] = {
      {"en_US.UTF-8", "en-US"}, {"de_DE@euro", "de-DE"}, {"fr", "fr"}, {"C", ""}, {"POSIX", ""},
      {"C.UTF-8", ""}};
  for (const auto& c : locales) EXPECT_EQ(bcp47_locale(c.posix), c.bcp47) << c.posix;
  platform::FakeEnv env({{"LANG", "pt_BR.UTF-8"}, {"HOSTNAME", "desk-7"}});
  const OsInfo faked = collect_os_info();
  EXPECT_EQ(faked.locale, "pt-BR");
  EXPECT_EQ(faked.hostname, "desk-7");
  const std::string script = os_info_script(faked);
  EXPECT_NE(script.find(R"("locale":"pt-BR")"), std::string::npos) << script;
  EXPECT_NE(script.find(R"("hostname":"desk-7")"), std::string::npos) << script;
}

// ---- single instance ----

TEST_F(ShellServicesTest, ASecondStartHandsOverToTheFirst) {
  auto first = create();
  ASSERT_TRUE(first);
  std::vector<SecondStart> seen;
  first->set_second_instance_callback([&](const SecondStart& start) { seen.push_back(start); });

  ServicesOptions second = options();
  second.start = {.args = {"vantrell", "--flag", "ünïcode arg"}, .cwd = "/home/someone/work"};
  auto handed = ShellServices::create(std::move(second));
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_EQ(*handed, nullptr);
  ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].args, (std::vector<std::string>{"vantrell", "--flag", "ünïcode arg"}));
  EXPECT_EQ(seen[0].cwd, "/home/someone/work");

  // Another data folder is another instance.
  ServicesOptions elsewhere = options();
  elsewhere.data_dir = dir_ / "other";
  auto other = ShellServices::create(std::move(elsewhere));
  ASSERT_TRUE(other) << other.error();
  EXPECT_NE(*other, nullptr);
}

// A data folder too deep for a socket address keeps its socket in the runtime folder.
TEST_F(ShellServicesTest, ADeepDataFolderStillHandsOver) {
  const fs::path deep = dir_ / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(dir_ / "run");
  platform::FakeEnv env({{"XDG_RUNTIME_DIR", (dir_ / "run").string()}});
  auto first = SingleInstance::claim(deep, {.args = {"first"}, .cwd = "/"});
  ASSERT_TRUE(first && *first) << (first ? "" : first.error());
  auto second = SingleInstance::claim(deep, {.args = {"second"}, .cwd = "/"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr);
  EXPECT_FALSE(fs::is_empty(dir_ / "run"));
}

// Helper: holds the instance of a folder until killed.
TEST(InstanceHolderHelper, HoldsUntilKilled) {
  const char* folder = helper_setting();
  if (!folder) GTEST_SKIP() << "runs only as a helper";
  auto held = SingleInstance::claim(folder, {.args = {"holder"}, .cwd = "/"});
  ASSERT_TRUE(held && *held);
  std::cout << "held" << std::endl;
  for (;;) std::this_thread::sleep_for(1s);
}

TEST_F(ShellServicesTest, AKilledFirstInstanceDoesNotBlockTheNext) {
  const fs::path folder = dir_ / "data";
  Helper holder("InstanceHolderHelper.HoldsUntilKilled", folder.string());
  ASSERT_TRUE(holder.said("held"));
  auto handed = SingleInstance::claim(folder, {.args = {"second"}, .cwd = "/"});
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_EQ(*handed, nullptr);

  holder.kill_now();
  EXPECT_TRUE(fs::exists(folder / SingleInstance::kSocketFile)) << "the dead holder's socket stays";
  auto next = SingleInstance::claim(folder, {.args = {"next"}, .cwd = "/"}, 0ms);
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*next, nullptr);
}

TEST_F(ShellServicesTest, AHolderThatNeverAnswersIsAnErrorNotASecondInstance) {
  const fs::path folder = dir_ / "data";
  fs::create_directories(folder);
  const int fd = open((folder / SingleInstance::kLockFile).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  auto claimed = SingleInstance::claim(folder, {.args = {"x"}, .cwd = "/"}, 300ms);
  close(fd);
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), "another instance is running but does not answer");
}

}  // namespace
}  // namespace vl::shell
