#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace vl::platform::desktop {

// The monitors' power state.
enum class DisplayPower { On, Dimmed, Off };

// Whether the screen is locked or dark.
class ScreenStateSource {
 public:
  virtual ~ScreenStateSource() = default;
  // Whether the screen saver (and the screen lock that runs with it) is showing; nothing
  // when it cannot be asked.
  virtual std::optional<bool> screen_saver_active() = 0;
  // Whether the login manager marks the user's login session locked; nothing when there
  // is no login manager to ask.
  virtual std::optional<bool> session_locked() = 0;
  // The monitors' power state; nothing when it cannot be asked.
  virtual std::optional<DisplayPower> display_power() = 0;
};

// The source the process uses: the X server's unless a test installed another
// (see fake/screen_state.h).
ScreenStateSource& screen_state_source();
void install_screen_state_source(ScreenStateSource* source);  // nullptr restores X's

// True while the last reading of the display-state watcher found the display off.
bool display_off();
// Records a display reading as the watcher does: off only for Off (dimmed counts as on);
// prints a line when the flag changes.
void note_display_power(DisplayPower power);

// True when the screen counts as locked: the screen saver is showing, the login session is
// marked locked, or the display is off. A reading that cannot be had counts as unlocked, so
// a session without a display or a login manager is never held paused.
bool is_screen_locked();

// Polls the display power (X sends no event for it) and keeps display_off() up to date
// until destroyed. A reading that fails counts as on.
class DisplayStateWatcher {
 public:
  DisplayStateWatcher(ScreenStateSource& source, std::chrono::milliseconds period);
  ~DisplayStateWatcher();
  DisplayStateWatcher(const DisplayStateWatcher&) = delete;
  DisplayStateWatcher& operator=(const DisplayStateWatcher&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts the process's watcher on screen_state_source() once; later calls do nothing
// unless the first one found no display to watch.
void start_display_state_watcher(std::chrono::milliseconds period = std::chrono::seconds(1));
bool display_watcher_started();

}  // namespace vl::platform::desktop
