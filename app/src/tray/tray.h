#pragma once

// What the user does outside the page: window closes, focus and destruction, the tray icon
// with its menu, and a second start of the program. All handlers run on the main thread and
// return at once.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/app_handle.h"
#include "shell/shell.h"
#include "tray/tray_icon.h"

namespace vl::tray {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kCountdownWindow = "countdown";
inline constexpr std::string_view kTooltip = "Vantrell Desktop App";

// The tray menu, in its order: Show, Hide, a disabled empty divider, Quit.
std::vector<MenuItem> tray_menu();

// A close of "main" is refused and announced to the page (`window-close-requested`); a close
// of the countdown window hides it, so it is there for the next countdown. A destroyed main
// window runs the exit clean-up and ends the program; focus on "main" sends `timer-resync`.
void on_window_event(commands::AppHandle& app, shell::WindowEvent& event);

// Builds the tray icon from the window icon (32 × 32 RGBA); without an icon, or on a desktop
// that shows no tray icons, the program runs without a tray, and a hide to the tray then
// iconifies the main window (`AppHandle::hide_to_tray`). Any other failure is returned.
Status<> setup_tray(commands::AppHandle& app, std::span<const unsigned char> icon,
                    TrayBuilder& builder = system_tray());

// "show", "hide" and "quit" (the graceful shutdown on the shell's runtime); others nothing.
void on_tray_menu_event(commands::AppHandle& app, std::string_view id);

// The release of a left click toggles the main window; everything else is left to the menu.
void on_tray_icon_event(commands::AppHandle& app, const IconEvent& event);

// Another start of the program: the running one shows and focuses its main window.
void on_second_instance(commands::AppHandle& app, const std::vector<std::string>& argv,
                        std::string_view cwd);

void hide_main_window(commands::AppHandle& app, std::string_view label = kMainWindow);

}  // namespace vl::tray
