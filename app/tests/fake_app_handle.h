#pragma once

// An application handle for command tests: windows by label with their placement, focus and
// visibility, a cursor, monitors, and a log of every operation, event and exit request in the
// order they came.

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_handle.h"

namespace vl::commands {

class FakeAppHandle : public AppHandle {
 public:
  struct Window {
    bool visible = false;
    bool minimized = false;  // iconified; showing the window brings it back
    bool focused = false;
    bool on_top = false;
    bool centred = false;  // by the shell's own centring
    std::optional<PhysicalPosition> position{};
    Result<PhysicalSize> size = PhysicalSize{400, 220};
  };
  struct Event {
    std::string name;
    std::string payload;
    friend bool operator==(const Event&, const Event&) = default;
  };

  // Set up by the test before the calls.
  std::map<std::string, Window, std::less<>> windows;
  Result<PhysicalPosition> cursor = Err{std::string("no pointer")};
  std::vector<MonitorArea> monitors;
  // The visibility question fails with this text when set.
  std::optional<std::string> visibility_error;
  // Showing a window fails with this text when set.
  std::optional<std::string> show_error;
  // Every placement operation on a window fails with this text when set.
  std::optional<std::string> placement_error;

  // What happened, in order.
  std::vector<std::string> operations() const {
    std::lock_guard lock(mu_);
    return operations_;
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

  void emit_all(std::string_view event, JsonText payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(event), std::move(payload.text)});
  }
  Status<> show_window(std::string_view label) override {
    if (show_error) {
      std::lock_guard lock(mu_);
      operations_.push_back("show_window");
      return Err{*show_error};
    }
    if (!with_window("show_window", label, [](Window& w) {
          w.visible = true;
          w.minimized = false;
        }))
      return Err{fmt::format("no window labelled {}", label)};
    return ok_unit;
  }
  bool hide_window(std::string_view label) override {
    return with_window("hide_window", label, [](Window& w) { w.visible = false; });
  }
  bool minimize_window(std::string_view label) override {
    return with_window("minimize_window", label, [](Window& w) { w.minimized = true; });
  }
  bool set_focus(std::string_view label) override {
    return with_window("set_focus", label, [](Window& w) { w.focused = true; });
  }
  Result<bool> is_visible(std::string_view label) override {
    std::lock_guard lock(mu_);
    operations_.push_back("is_visible");
    if (visibility_error) return Err{*visibility_error};
    auto it = windows.find(label);
    if (it == windows.end()) return Err{std::string("window not found")};
    return it->second.visible;
  }
  void request_exit(int code) override {
    std::lock_guard lock(mu_);
    operations_.push_back("request_exit");
    exit_codes_.push_back(code);
  }
  // Every exit code asked for, in order.
  std::vector<int> exit_codes() const {
    std::lock_guard lock(mu_);
    return exit_codes_;
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mu_);
    return windows.find(label) != windows.end();
  }
  Status<> set_always_on_top(std::string_view label, bool on_top) override {
    return placement("set_always_on_top", label, [on_top](Window& w) { w.on_top = on_top; });
  }
  Result<PhysicalPosition> cursor_position() override {
    log("cursor_position");
    return cursor;
  }
  Result<std::optional<MonitorArea>> monitor_from_point(PhysicalPosition point) override {
    log("monitor_from_point");
    for (const MonitorArea& m : monitors) {
      const std::int64_t right = std::int64_t{m.position.x} + m.size.width;
      const std::int64_t bottom = std::int64_t{m.position.y} + m.size.height;
      if (point.x >= m.position.x && point.x < right && point.y >= m.position.y &&
          point.y < bottom) {
        return std::optional<MonitorArea>(m);
      }
    }
    return std::optional<MonitorArea>();
  }
  Result<PhysicalSize> outer_size(std::string_view label) override {
    std::lock_guard lock(mu_);
    operations_.push_back("outer_size");
    auto it = windows.find(label);
    if (it == windows.end()) return Err{std::string("window not found")};
    return it->second.size;
  }
  Status<> set_position(std::string_view label, PhysicalPosition position) override {
    return placement("set_position", label, [position](Window& w) {
      w.position = position;
      w.centred = false;
    });
  }
  Status<> center_window(std::string_view label) override {
    return placement("center_window", label, [](Window& w) {
      w.position.reset();
      w.centred = true;
    });
  }

 private:
  void log(std::string operation) {
    std::lock_guard lock(mu_);
    operations_.push_back(std::move(operation));
  }
  template <typename F>
  bool with_window(const char* operation, std::string_view label, F change) {
    std::lock_guard lock(mu_);
    operations_.push_back(operation);
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    change(it->second);
    return true;
  }
  template <typename F>
  Status<> placement(const char* operation, std::string_view label, F change) {
    std::lock_guard lock(mu_);
    operations_.push_back(operation);
    if (placement_error) return Err{*placement_error};
    auto it = windows.find(label);
    if (it == windows.end()) return Err{std::string("window not found")};
    change(it->second);
    return ok_unit;
  }

  mutable std::mutex mu_;
  std::vector<std::string> operations_;
  std::vector<Event> events_;
  std::vector<int> exit_codes_;
};

}  // namespace vl::commands
