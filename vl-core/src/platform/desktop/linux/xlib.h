#pragma once

// Every X11 header the desktop sources use, in one place. Xlib defines macros (Status,
// Bool, None, ...) that break other headers: include this file after all others, and use
// Result<Unit> rather than Status in files that include it.

#include "base/result.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on
