#pragma once

#include <functional>

#include "base/result.h"

namespace vl::platform::desktop {

// What the keyboard and mouse did, in the kinds the activity counting tells apart.
enum class InputEvent {
  KeyDown,        // a key went down, or repeats while held
  SystemKeyDown,  // a key went down with Alt held (no Ctrl), Alt itself, or F10
  KeyUp,
  LeftButtonDown,
  RightButtonDown,
  MiddleButtonDown,
  OtherButtonDown,  // extra buttons (back, forward, ...)
  ButtonUp,
  Wheel,  // a wheel or scroll step
  Move,   // the pointer moved
};

// System-wide keyboard and mouse events, whichever window has the focus.
class InputSource {
 public:
  using Sink = std::function<void(InputEvent)>;
  virtual ~InputSource() = default;
  // Starts listening; the reason when that cannot be done. Called on the thread that then
  // calls run().
  virtual Status<> install(Sink sink) = 0;
  // Hands events to the sink on the calling thread until stop() is called or the source
  // breaks.
  virtual void run() = 0;
  // Makes run() return (or the next run() return at once). Any thread.
  virtual void stop() = 0;
  // Stops listening after run() returned.
  virtual void uninstall() = 0;
};

// The source the process uses: the X server's unless a test installed another
// (see fake/input.h).
InputSource& input_source();
void install_input_source(InputSource* source);  // nullptr restores the X server's

}  // namespace vl::platform::desktop
