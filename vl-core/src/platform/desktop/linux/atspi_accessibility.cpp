#include "platform/desktop/linux/atspi_accessibility.h"

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/env.h"

namespace vl::platform::desktop {

namespace {

// The few AT-SPI2 numbers the search needs (roles and states as the protocol numbers them).
constexpr std::uint32_t kRolePasswordText = 40;
constexpr std::uint32_t kRoleText = 61;
constexpr std::uint32_t kRoleEntry = 79;
constexpr std::uint32_t kRoleDocumentFrame = 82;
constexpr std::uint32_t kRoleDocumentSpreadsheet = 92;
constexpr std::uint32_t kRoleDocumentEmail = 96;
constexpr std::uint32_t kStateActive = 1;
constexpr std::uint32_t kStateEditable = 7;
constexpr std::uint32_t kStateFocusable = 11;
constexpr std::uint32_t kStateFocused = 12;
constexpr std::int32_t kMatchAll = 1;
constexpr std::int32_t kMatchAny = 2;
constexpr std::uint32_t kSortCanonical = 1;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

// How long one request may take; an application that does not answer in time gives nothing.
constexpr int kCallTimeoutMs = 1000;
// The application's own search walks its tree: more time.
constexpr int kSearchTimeoutMs = 2000;
// How long after a failed connection the next one is tried.
constexpr auto kReconnectPause = std::chrono::seconds(5);

// An owned reference, released with `Unref`.
template <typename T, void (*Unref)(T*)>
struct Owned {
  T* p = nullptr;
  explicit Owned(T* ptr = nullptr) : p(ptr) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (p) Unref(p);
  }
  explicit operator bool() const { return p != nullptr; }
};

void unref_object(GDBusConnection* c) { g_object_unref(c); }
using ConnectionRef = Owned<GDBusConnection, unref_object>;
using VariantRef = Owned<GVariant, g_variant_unref>;

// The connection to the accessibility bus, of this code alone: no other part of the process
// (a toolkit's accessibility bridge) sends or dispatches on it, and it needs no main loop.
class Bus {
 public:
  // The connection, made on first use and again after it closed; nullptr when there is no
  // bus to talk to (not retried for a few seconds).
  std::shared_ptr<GDBusConnection> get() {
    std::lock_guard lock(mu_);
    if (conn_ && !g_dbus_connection_is_closed(conn_.get())) return conn_;
    conn_.reset();
    const auto now = clock().monotonic();
    if (tried_ && now - last_try_ < kReconnectPause) return nullptr;
    tried_ = true;
    last_try_ = now;
    pids_.clear();
    auto address = bus_address();
    if (!address) return nullptr;
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    if (!c) return nullptr;
    g_dbus_connection_set_exit_on_close(c, FALSE);
    conn_ = std::shared_ptr<GDBusConnection>(c, [](GDBusConnection* p) { g_object_unref(p); });
    return conn_;
  }

  // The process behind a bus name, remembered per name (a unique name is never reused).
  std::optional<std::int64_t> process_of(GDBusConnection* conn, const std::string& name) {
    {
      std::lock_guard lock(mu_);
      if (auto it = pids_.find(name); it != pids_.end()) return it->second;
    }
    GError* error = nullptr;
    VariantRef reply(g_dbus_connection_call_sync(
        conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
    if (error) g_error_free(error);
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply.p, "(u)", &pid);
    std::lock_guard lock(mu_);
    pids_[name] = pid;
    return pid;
  }

 private:
  // AT_SPI_BUS_ADDRESS, else the address the session bus's accessibility service gives.
  // Without a session bus nothing: asking for one could start one.
  static std::optional<std::string> bus_address() {
    if (auto direct = env().get("AT_SPI_BUS_ADDRESS"); direct && !direct->empty()) return direct;
    auto session = env().get("DBUS_SESSION_BUS_ADDRESS");
    if (!session || session->empty()) return std::nullopt;
    GError* error = nullptr;
    ConnectionRef conn(g_dbus_connection_new_for_address_sync(
        session->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (error) g_error_free(error);
    if (!conn) return std::nullopt;
    g_dbus_connection_set_exit_on_close(conn.p, FALSE);
    VariantRef reply(g_dbus_connection_call_sync(
        conn.p, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
    if (error) g_error_free(error);
    g_dbus_connection_close_sync(conn.p, nullptr, nullptr);
    if (!reply) return std::nullopt;
    const gchar* address = nullptr;
    g_variant_get(reply.p, "(&s)", &address);
    if (!address || !*address) return std::nullopt;
    return std::string(address);
  }

  std::mutex mu_;
  std::shared_ptr<GDBusConnection> conn_;
  bool tried_ = false;
  std::chrono::steady_clock::time_point last_try_{};
  std::map<std::string, std::int64_t> pids_;
};

Bus& bus() {
  static Bus b;
  return b;
}

// One object on the bus: the application's bus name and the object's path.
struct Ref {
  std::string name;
  std::string path;
};

// Calls a method of an object; the reply when it has the expected type.
VariantRef call(GDBusConnection* conn, const Ref& ref, const char* interface, const char* method,
                GVariant* args, const char* reply_type, int timeout_ms = kCallTimeoutMs) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      conn, ref.name.c_str(), ref.path.c_str(), interface, method, args, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
  if (error) g_error_free(error);
  return VariantRef(reply);
}

// A property of the accessible object, unboxed.
VariantRef property(GDBusConnection* conn, const Ref& ref, const char* name) {
  VariantRef reply = call(conn, ref, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", kAccessible, name), "(v)");
  if (!reply) return VariantRef();
  GVariant* value = nullptr;
  g_variant_get(reply.p, "(v)", &value);
  return VariantRef(value);
}

std::optional<std::string> text_property(GDBusConnection* conn, const Ref& ref, const char* name) {
  VariantRef v = property(conn, ref, name);
  if (!v || !g_variant_is_of_type(v.p, G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(v.p, nullptr));
}

std::optional<std::uint32_t> role_of(GDBusConnection* conn, const Ref& ref) {
  VariantRef reply = call(conn, ref, kAccessible, "GetRole", nullptr, "(u)");
  if (!reply) return std::nullopt;
  guint32 role = 0;
  g_variant_get(reply.p, "(u)", &role);
  return role;
}

bool has_state(GDBusConnection* conn, const Ref& ref, std::uint32_t state) {
  VariantRef reply = call(conn, ref, kAccessible, "GetState", nullptr, "(au)");
  if (!reply) return false;
  GVariant* words = g_variant_get_child_value(reply.p, 0);
  gsize n = 0;
  const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words, &n, 4));
  const bool set = state / 32 < n && (bits[state / 32] >> (state % 32)) & 1u;
  g_variant_unref(words);
  return set;
}

// The (so) references of a reply's first child, an a(so) list.
std::vector<Ref> refs_of(GVariant* reply) {
  std::vector<Ref> out;
  GVariant* list = g_variant_get_child_value(reply, 0);
  GVariantIter it;
  g_variant_iter_init(&it, list);
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  while (g_variant_iter_next(&it, "(&s&o)", &name, &path)) out.push_back({name, path});
  g_variant_unref(list);
  return out;
}

std::optional<std::vector<Ref>> children_of(GDBusConnection* conn, const Ref& ref) {
  VariantRef reply = call(conn, ref, kAccessible, "GetChildren", nullptr, "(a(so))");
  if (!reply) return std::nullopt;
  return refs_of(reply.p);
}

// A bit set over small numbers, as the protocol's match rules carry them.
template <std::size_t Words>
GVariant* bit_set(std::initializer_list<std::uint32_t> bits) {
  std::array<gint32, Words> words{};
  for (std::uint32_t b : bits) words[b / 32] |= static_cast<gint32>(1u << (b % 32));
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (gint32 w : words) g_variant_builder_add(&builder, "i", w);
  return g_variant_builder_end(&builder);
}

// The application's own search below `ref`: objects in all of `states` and, when `roles` is
// not empty, of one of those roles; at most `limit`, in the tree's order. Nothing when the
// application offers no search or it fails.
std::optional<std::vector<Ref>> matches(GDBusConnection* conn, const Ref& ref,
                                        std::initializer_list<std::uint32_t> states,
                                        std::initializer_list<std::uint32_t> roles,
                                        std::size_t limit) {
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  GVariantBuilder interfaces;
  g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
  GVariant* rule = g_variant_new("(@aii@a{ss}i@aii@asib)", bit_set<2>(states), kMatchAll,
                                 g_variant_builder_end(&attributes), kMatchAll, bit_set<4>(roles),
                                 roles.size() ? kMatchAny : kMatchAll,
                                 g_variant_builder_end(&interfaces), kMatchAll, FALSE);
  VariantRef reply = call(conn, ref, "org.a11y.atspi.Collection", "GetMatches",
                          g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, kSortCanonical,
                                        static_cast<gint32>(limit), TRUE),
                          "(a(so))", kSearchTimeoutMs);
  if (!reply) return std::nullopt;
  return refs_of(reply.p);
}

bool is_document(std::uint32_t role) {
  return role == kRoleDocumentFrame ||
         (role >= kRoleDocumentSpreadsheet && role <= kRoleDocumentEmail);
}

class DbusElement final : public AccessibleElement {
 public:
  DbusElement(std::shared_ptr<GDBusConnection> conn, Ref ref)
      : conn_(std::move(conn)), ref_(std::move(ref)) {}

  std::optional<ControlType> control_type() override {
    auto role = role_of(conn_.get(), ref_);
    if (!role) return std::nullopt;
    if (*role == kRoleEntry) return ControlType::Edit;
    // Also used for text that is only shown.
    if (*role == kRoleText)
      return has_state(conn_.get(), ref_, kStateEditable) ? ControlType::Edit : ControlType::Other;
    if (is_document(*role)) return ControlType::Document;
    return ControlType::Other;
  }

  std::optional<std::string> name() override { return text_property(conn_.get(), ref_, "Name"); }

  std::optional<std::string> automation_id() override {
    auto id = text_property(conn_.get(), ref_, "AccessibleId");
    if (id && !id->empty()) return id;
    // Web engines give the element id of a page or of their own user interface as the
    // object attribute "id".
    VariantRef reply = call(conn_.get(), ref_, kAccessible, "GetAttributes", nullptr, "(a{ss})");
    if (!reply) return id;
    GVariant* dict = g_variant_get_child_value(reply.p, 0);
    const gchar* value = nullptr;
    if (g_variant_lookup(dict, "id", "&s", &value) && value) id = value;
    g_variant_unref(dict);
    return id;
  }

  std::optional<std::string> value() override {
    auto role = role_of(conn_.get(), ref_);
    if (!role || *role == kRolePasswordText) return std::nullopt;  // never read a password
    VariantRef reply = call(conn_.get(), ref_, "org.a11y.atspi.Text", "GetText",
                            g_variant_new("(ii)", 0, -1), "(s)");
    if (!reply) return std::nullopt;
    const gchar* text = nullptr;
    g_variant_get(reply.p, "(&s)", &text);
    return std::string(text ? text : "");
  }

  std::optional<std::vector<std::unique_ptr<AccessibleElement>>> children() override {
    auto refs = children_of(conn_.get(), ref_);
    if (!refs) return std::nullopt;
    return wrap(std::move(*refs));
  }

  std::optional<std::vector<std::unique_ptr<AccessibleElement>>> find_entries(
      std::size_t limit) override {
    auto found = matches(conn_.get(), ref_, {kStateEditable, kStateFocusable},
                         {kRoleEntry, kRoleText}, limit);
    if (!found) return std::nullopt;
    return wrap(std::move(*found));
  }

 private:
  std::vector<std::unique_ptr<AccessibleElement>> wrap(std::vector<Ref> refs) {
    std::vector<std::unique_ptr<AccessibleElement>> out;
    out.reserve(refs.size());
    for (Ref& r : refs) out.push_back(std::make_unique<DbusElement>(conn_, std::move(r)));
    return out;
  }

  std::shared_ptr<GDBusConnection> conn_;
  Ref ref_;
};

// The application whose process owns the window.
std::optional<Ref> application_of(GDBusConnection* conn, WindowId window) {
  auto pid = window_source().window_process(window);
  if (!pid || *pid <= 0) return std::nullopt;
  auto apps = children_of(conn, {kRegistry, kRootPath});
  if (!apps) return std::nullopt;
  for (Ref& app : *apps) {
    if (app.name.empty()) continue;
    if (bus().process_of(conn, app.name) == *pid) return std::move(app);
  }
  return std::nullopt;
}

// The top-level element of the window: the application's active one, else the one named as
// the window's title, else its first.
std::optional<Ref> top_level_of(GDBusConnection* conn, WindowId window) {
  auto app = application_of(conn, window);
  if (!app) return std::nullopt;
  auto tops = children_of(conn, *app);
  if (!tops || tops->empty()) return std::nullopt;
  const std::string title = window_source().window_title(window);
  std::optional<Ref> titled;
  for (Ref& top : *tops) {
    if (has_state(conn, top, kStateActive)) return std::move(top);
    if (!titled && !title.empty() && text_property(conn, top, "Name") == title) titled = top;
  }
  return titled ? titled : std::move(tops->front());
}

}  // namespace

void AtspiAccessibilitySource::prepare_window(WindowId window) {
  // A first look, so the application's process is known before the tree is read.
  if (auto conn = bus().get()) (void)application_of(conn.get(), window);
}

std::unique_ptr<AccessibleElement> AtspiAccessibilitySource::window_root(WindowId window) {
  auto conn = bus().get();
  if (!conn) return nullptr;
  auto top = top_level_of(conn.get(), window);
  if (!top) return nullptr;
  return std::make_unique<DbusElement>(std::move(conn), std::move(*top));
}

std::unique_ptr<AccessibleElement> AtspiAccessibilitySource::focused_element() {
  auto window = window_source().foreground_window();
  if (!window) return nullptr;
  auto conn = bus().get();
  if (!conn) return nullptr;
  auto top = top_level_of(conn.get(), *window);
  if (!top) return nullptr;
  auto focused = matches(conn.get(), *top, {kStateFocused}, {}, 1);
  if (!focused || focused->empty()) return nullptr;
  return std::make_unique<DbusElement>(std::move(conn), std::move(focused->front()));
}

}  // namespace vl::platform::desktop
