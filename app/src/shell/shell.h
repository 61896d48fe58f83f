#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "commands/app_handle.h"
#include "config/context.h"
#include "shell/invoke.h"

namespace vl::shell {

// Something that happened to a window.
struct WindowEvent {
  enum class Kind { CloseRequested, Focused, Unfocused, Destroyed };
  std::string label;
  Kind kind;
  // Set by a handler of CloseRequested to keep the window open.
  bool prevent_close = false;
};
using WindowEventHandler = std::function<void(WindowEvent&)>;

struct ShellOptions {
  // Web storage, cookies and caches of every window; kept across restarts.
  std::filesystem::path data_dir;
};

// Writes the settings the web processes take from the environment when they start; a value
// already set stays. Call it while the environment may still be written (before any thread).
void set_web_process_environment();

// The windows of the application on GTK and WebKitGTK, driven by the GTK main loop, which
// owns the calling thread. Build, start and run it on the main thread.
class Shell final : public commands::AppHandle {
 public:
  Shell(const config::Context& context, ShellOptions options);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Set once before start(): receives every call that passed the permission check.
  void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }
  // Set once before start(): receives the calls of the shell's own services
  // ("plugin:{area}|{command}") that passed the permission check.
  void set_service_handler(InvokeHandler handler) { service_handler_ = std::move(handler); }
  // Receives the address of a link a page opens in a new window (no window opens).
  void set_new_window_handler(std::function<void(std::string_view uri)> handler) {
    new_window_handler_ = std::move(handler);
  }
  // A script put into every page before the global scripts; before start().
  void add_page_script(std::string source) { page_scripts_.push_back(std::move(source)); }
  // Window events go here; without a handler a close goes ahead and the end of the main
  // window ends the loop.
  void set_window_event_handler(WindowEventHandler handler) {
    window_event_handler_ = std::move(handler);
  }

  // Set before run(): runs once on the main thread when the loop has started, after the
  // windows exist. Its error is fatal: the process ends through the fatal-error path.
  void set_setup_hook(std::function<Status<>()> hook) { setup_hook_ = std::move(hook); }

  // Opens the display, creates the shared web context and every window of the context,
  // and loads their pages.
  Status<> start();
  // Runs the GTK main loop until quit().
  void run();
  // Ends the loop; callable from any thread.
  void quit();

  void emit_all(std::string_view event, commands::JsonText payload) override;
  Status<> show_window(std::string_view label) override;
  bool hide_window(std::string_view label) override;
  bool minimize_window(std::string_view label) override;
  bool set_focus(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) override;
  // Ends the loop; run() then returns and exit_code() answers the code.
  void request_exit(int code) override;
  int exit_code() const { return exit_code_.load(); }

  // Window placement.
  bool has_window(std::string_view label) override;
  Status<> set_always_on_top(std::string_view label, bool on_top) override;
  Result<commands::PhysicalPosition> cursor_position() override;
  Result<std::optional<commands::MonitorArea>> monitor_from_point(
      commands::PhysicalPosition point) override;
  Result<commands::PhysicalSize> outer_size(std::string_view label) override;
  Status<> set_position(std::string_view label, commands::PhysicalPosition position) override;
  Status<> center_window(std::string_view label) override;

  // The window and its web view by label, or nullptr. Main thread only.
  GtkWindow* window(std::string_view label) const;
  WebKitWebView* web_view(std::string_view label) const;

  struct Window;

 private:
  friend struct Callbacks;

  Status<> create_web_context();
  Status<> create_window(const config::WindowConfig& config);
  void set_lasting_script(Window& w);
  void deliver(WindowEvent& event);

  Window* find(std::string_view label) const;
  // Runs `fn` on the main thread (the one that built the shell): at once when called there,
  // else from the loop.
  void on_main_thread(std::function<void(Shell&)> fn);
  // Runs `fn` on the main thread and gives its answer, waiting for the loop when called from
  // another thread; an error when the shell goes first or the loop does not turn in time.
  template <typename T>
  Result<T> ask_main_thread(std::function<Result<T>(Shell&)> fn);

  const config::Context& context_;
  ShellOptions options_;
  InvokeHandler invoke_handler_;
  InvokeHandler service_handler_;
  std::function<void(std::string_view uri)> new_window_handler_;
  std::vector<std::string> page_scripts_;
  WindowEventHandler window_event_handler_;
  std::function<Status<>()> setup_hook_;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
  // The lasting events sent so far, in the order last sent: name and delivery script.
  std::vector<std::pair<std::string, std::string>> lasting_events_;
  // The script hashes the policy of the entry page admits.
  std::vector<std::string> page_script_hashes_;
  // Work queued for the loop finds the shell through this; gone with the shell.
  std::shared_ptr<Shell*> alive_;
  bool closing_ = false;
  std::atomic<int> exit_code_{0};
  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace vl::shell
