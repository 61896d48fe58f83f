#include "shell/session_end.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/console.h"
#include "rt/runtime.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace vl::shell {

namespace {

using namespace std::chrono_literals;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<SessionEnd*> active_watch{nullptr};
// The window shell's connection, and the handler of broken connections before ours (which
// other connections of the program may count on).
std::atomic<Display*> shell_display{nullptr};
XIOErrorHandler previous_io_handler = nullptr;

// Xlib's handler of a broken connection. For the window shell's connection it does not
// return: Xlib would end the process with code 1.
int on_io_error(Display* display) {
  if (display == shell_display.load()) {
    if (SessionEnd* watch = active_watch.load()) watch->display_lost();
  }
  if (previous_io_handler) return previous_io_handler(display);
  std::_Exit(1);
}

}  // namespace

SessionEnd::SessionEnd(SessionEndActions actions, LoginManagerStarter login_manager)
    : actions_(std::move(actions)) {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    signal_sources_[i] = g_unix_signal_add(
        kSignals[i],
        [](gpointer self) -> gboolean {
          console::out("🛑 Termination signal received - quitting");
          static_cast<SessionEnd*>(self)->quit();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  active_watch.store(this);
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    shell_display.store(gdk_x11_display_get_xdisplay(display));
    static std::once_flag installed;
    std::call_once(installed, [] { previous_io_handler = XSetIOErrorHandler(&on_io_error); });
  }

  platform::LoginManagerWatch::Handlers handlers;
  // The delay lock of a shutdown is kept: the process's end releases it.
  handlers.on_shutdown = [this](platform::LoginManagerWatch::Release) {
    console::out("🔌 The system is shutting down - quitting");
    quit();
  };
  handlers.on_sleep = [this](platform::LoginManagerWatch::Release release) {
    sleep(std::move(release));
  };
  login_manager_ = login_manager ? login_manager(std::move(handlers))
                                 : platform::watch_login_manager(std::move(handlers));
}

SessionEnd::~SessionEnd() {
  login_manager_.reset();
  SessionEnd* self = this;
  active_watch.compare_exchange_strong(self, nullptr);
  for (unsigned id : signal_sources_)
    if (id != 0) g_source_remove(id);
}

void SessionEnd::quit() {
  std::lock_guard lock(mu_);
  if (quitting_ || !actions_.quit) return;
  quitting_.emplace(actions_.quit());
}

void SessionEnd::display_lost() {
  if (!display_lost_.exchange(true)) {
    // The thread that noticed may be the main one inside Xlib or one of a monitor's: the end
    // is run on a thread of its own, and every thread that meets the broken connection waits
    // here for it.
    std::thread([this] {
      console::err("⚠️ The display connection was lost - quitting");
      quit();
      const auto deadline = std::chrono::steady_clock::now() + actions_.quit_limit;
      for (;;) {
        {
          std::lock_guard lock(mu_);
          if (!quitting_ || quitting_->finished()) break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
          console::err("⏰ The quit did not end in time - ending now");
          break;
        }
        std::this_thread::sleep_for(50ms);
      }
      if (actions_.end_without_display) actions_.end_without_display();
      std::_Exit(0);
    }).detach();
  }
  for (;;) ::pause();
}

void SessionEnd::sleep(platform::LoginManagerWatch::Release release) {
  console::out("💤 The system is going to sleep - saving the activity in progress");
  // Never on the main thread: the flush writes to the database. The lock goes once it is done.
  (void)rt::spawn_blocking([flush = actions_.flush, release = std::move(release)] {
    if (flush) flush();
    release();
  });
}

}  // namespace vl::shell
