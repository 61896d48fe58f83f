#include "platform/desktop/linux/atspi_accessibility.h"

#include <atspi/atspi.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/env.h"

namespace vl::platform::desktop {

namespace {

// libatspi keeps process-wide state and is not thread-safe: every call goes through this.
std::mutex atspi_mu;

// Owned references to GObjects, released under the lock by their owner.
template <typename T>
struct GRef {
  T* p = nullptr;
  explicit GRef(T* ptr = nullptr) : p(ptr) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() {
    if (p) g_object_unref(p);
  }
  explicit operator bool() const { return p != nullptr; }
  T* release() { return std::exchange(p, nullptr); }
};

struct GErrorSlot {
  GError* e = nullptr;
  ~GErrorSlot() {
    if (e) g_error_free(e);
  }
  GError** out() { return &e; }
  bool failed() const { return e != nullptr; }
};

std::optional<std::string> take_text(gchar* text, const GErrorSlot& error) {
  if (error.failed() || !text) {
    g_free(text);
    return std::nullopt;
  }
  std::string out(text);
  g_free(text);
  return out;
}

// The main context of our connection; null when another part of the process (a toolkit's
// accessibility bridge) set libatspi up first and its loop dispatches.
GMainContext* own_context = nullptr;

// Connects once per process, on a main context of our own so that no other loop of the
// process dispatches the connection's messages. False when there is no bus to talk to:
// without a session bus the library would try to start one.
bool connected() {
  static const bool ok = [] {
    if (!env().get("DBUS_SESSION_BUS_ADDRESS") && !env().get("AT_SPI_BUS_ADDRESS")) return false;
    if (atspi_is_initialized()) return true;
    if (atspi_init() > 1) return false;
    own_context = g_main_context_new();
    atspi_set_main_context(own_context);
    return true;
  }();
  return ok;
}

// Handles the signals that arrived since the last call (applications coming and going),
// so the desktop's list of applications is current.
void drain_signals() {
  if (!own_context) return;
  for (int i = 0; i < 1000 && g_main_context_iteration(own_context, FALSE); ++i) {
  }
}

bool has_state(AtspiAccessible* obj, AtspiStateType state) {
  GRef<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
  return set && atspi_state_set_contains(set.p, state);
}

class AtspiElement final : public AccessibleElement {
 public:
  // Takes over one reference.
  explicit AtspiElement(AtspiAccessible* obj) : obj_(obj) {}
  ~AtspiElement() override {
    std::lock_guard lock(atspi_mu);
    g_object_unref(obj_);
  }
  AtspiElement(const AtspiElement&) = delete;
  AtspiElement& operator=(const AtspiElement&) = delete;

  std::optional<ControlType> control_type() override {
    std::lock_guard lock(atspi_mu);
    GErrorSlot error;
    const AtspiRole role = atspi_accessible_get_role(obj_, error.out());
    if (error.failed()) return std::nullopt;
    switch (role) {
      case ATSPI_ROLE_ENTRY:
        return ControlType::Edit;
      case ATSPI_ROLE_TEXT:
        // Also used for text that is only shown.
        return has_state(obj_, ATSPI_STATE_EDITABLE) ? ControlType::Edit : ControlType::Other;
      default:
        return ControlType::Other;
    }
  }

  std::optional<std::string> name() override {
    std::lock_guard lock(atspi_mu);
    GErrorSlot error;
    gchar* name = atspi_accessible_get_name(obj_, error.out());
    return take_text(name, error);
  }

  std::optional<std::string> automation_id() override {
    std::lock_guard lock(atspi_mu);
    GErrorSlot error;
    auto id = take_text(atspi_accessible_get_accessible_id(obj_, error.out()), error);
    if (id && !id->empty()) return id;
    // Web engines give the element id of a page or of their own user interface as the
    // object attribute "id".
    GErrorSlot attr_error;
    GHashTable* attributes = atspi_accessible_get_attributes(obj_, attr_error.out());
    if (attr_error.failed() || !attributes) {
      if (attributes) g_hash_table_unref(attributes);
      return id;
    }
    std::optional<std::string> out = id;
    if (auto* v = static_cast<const gchar*>(g_hash_table_lookup(attributes, "id"))) out = v;
    g_hash_table_unref(attributes);
    return out;
  }

  std::optional<std::string> value() override {
    std::lock_guard lock(atspi_mu);
    GErrorSlot role_error;
    if (atspi_accessible_get_role(obj_, role_error.out()) == ATSPI_ROLE_PASSWORD_TEXT ||
        role_error.failed())
      return std::nullopt;  // never read a password field
    GRef<AtspiText> text(atspi_accessible_get_text_iface(obj_));
    if (!text) return std::nullopt;
    GErrorSlot error;
    return take_text(atspi_text_get_text(text.p, 0, -1, error.out()), error);
  }

  std::optional<std::vector<std::unique_ptr<AccessibleElement>>> children() override {
    std::lock_guard lock(atspi_mu);
    GErrorSlot error;
    const gint count = atspi_accessible_get_child_count(obj_, error.out());
    if (error.failed() || count < 0) return std::nullopt;
    std::vector<std::unique_ptr<AccessibleElement>> out;
    out.reserve(static_cast<std::size_t>(count));
    for (gint i = 0; i < count; ++i) {
      GErrorSlot child_error;
      AtspiAccessible* child = atspi_accessible_get_child_at_index(obj_, i, child_error.out());
      if (child_error.failed() || !child) {
        if (child) g_object_unref(child);
        out.push_back(nullptr);
      } else {
        out.push_back(std::make_unique<AtspiElement>(child));
      }
    }
    return out;
  }

 private:
  AtspiAccessible* obj_;
};

// The application whose process owns the window. Its cache stays on: libatspi's signal
// handlers keep it current, and without it they would ask the application back from inside
// a dispatch, which libdbus cannot nest. Under the lock.
GRef<AtspiAccessible> application_of(WindowId window) {
  auto pid = window_source().window_process(window);
  if (!pid || *pid <= 0) return GRef<AtspiAccessible>();
  GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return GRef<AtspiAccessible>();
  GErrorSlot error;
  const gint count = atspi_accessible_get_child_count(desktop.p, error.out());
  if (error.failed()) return GRef<AtspiAccessible>();
  for (gint i = 0; i < count; ++i) {
    GErrorSlot child_error;
    GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.p, i, child_error.out()));
    if (child_error.failed() || !app) continue;
    GErrorSlot pid_error;
    const guint app_pid = atspi_accessible_get_process_id(app.p, pid_error.out());
    if (pid_error.failed() || static_cast<std::int64_t>(app_pid) != *pid) continue;
    return GRef<AtspiAccessible>(app.release());
  }
  return GRef<AtspiAccessible>();
}

// The top-level element of the window: the application's active one, else the one named as
// the window's title, else its first. Under the lock.
AtspiAccessible* top_level_of(WindowId window) {
  GRef<AtspiAccessible> app = application_of(window);
  if (!app) return nullptr;
  GErrorSlot error;
  const gint count = atspi_accessible_get_child_count(app.p, error.out());
  if (error.failed() || count <= 0) return nullptr;
  const std::string title = window_source().window_title(window);
  AtspiAccessible* first = nullptr;
  AtspiAccessible* titled = nullptr;
  for (gint i = 0; i < count; ++i) {
    GErrorSlot child_error;
    AtspiAccessible* top = atspi_accessible_get_child_at_index(app.p, i, child_error.out());
    if (child_error.failed() || !top) {
      if (top) g_object_unref(top);
      continue;
    }
    if (has_state(top, ATSPI_STATE_ACTIVE)) {
      if (first) g_object_unref(first);
      if (titled) g_object_unref(titled);
      return top;
    }
    GErrorSlot name_error;
    auto name = take_text(atspi_accessible_get_name(top, name_error.out()), name_error);
    if (!titled && name && !title.empty() && *name == title) {
      titled = top;
    } else if (!first) {
      first = top;
    } else {
      g_object_unref(top);
    }
  }
  if (titled) {
    if (first) g_object_unref(first);
    return titled;
  }
  return first;
}

// The first element below `root` in the focused state, by the application's own search when
// it offers one. Under the lock.
AtspiAccessible* focused_below(AtspiAccessible* root) {
  GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
  if (!collection) return nullptr;
  GArray* states = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
  AtspiStateType focused = ATSPI_STATE_FOCUSED;
  g_array_append_val(states, focused);
  GRef<AtspiStateSet> set(atspi_state_set_new(states));
  g_array_free(states, TRUE);
  GRef<AtspiMatchRule> rule(atspi_match_rule_new(
      set.p, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
      ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
  if (!rule) return nullptr;
  GErrorSlot error;
  GArray* matches = atspi_collection_get_matches(
      collection.p, rule.p, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out());
  if (error.failed() || !matches) {
    if (matches) g_array_free(matches, TRUE);
    return nullptr;
  }
  AtspiAccessible* found = nullptr;
  for (guint i = 0; i < matches->len; ++i) {
    AtspiAccessible* m = g_array_index(matches, AtspiAccessible*, i);
    if (!found && m)
      found = m;
    else if (m)
      g_object_unref(m);
  }
  g_array_free(matches, TRUE);
  return found;
}

}  // namespace

void AtspiAccessibilitySource::prepare_window(WindowId window) {
  std::lock_guard lock(atspi_mu);
  if (!connected()) return;
  drain_signals();
  // A first look, so the application and its windows are known before the tree is read.
  (void)application_of(window);
}

std::unique_ptr<AccessibleElement> AtspiAccessibilitySource::window_root(WindowId window) {
  std::lock_guard lock(atspi_mu);
  if (!connected()) return nullptr;
  drain_signals();
  AtspiAccessible* top = top_level_of(window);
  if (!top) return nullptr;
  return std::make_unique<AtspiElement>(top);
}

std::unique_ptr<AccessibleElement> AtspiAccessibilitySource::focused_element() {
  auto window = window_source().foreground_window();
  if (!window) return nullptr;
  std::lock_guard lock(atspi_mu);
  if (!connected()) return nullptr;
  drain_signals();
  GRef<AtspiAccessible> top(top_level_of(*window));
  if (!top) return nullptr;
  AtspiAccessible* focused = focused_below(top.p);
  if (!focused) return nullptr;
  return std::make_unique<AtspiElement>(focused);
}

}  // namespace vl::platform::desktop
