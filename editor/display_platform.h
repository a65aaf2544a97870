// Which of Qt's windowing platforms the editor runs on.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvapaint {

// The platform to ask Qt for, or none to leave Qt its own choice. The
// windows' places need a window system that lets a program place its
// windows, so X11 is preferred, through XWayland on a Wayland desktop,
// whenever an X display is there (`display`, the DISPLAY variable) and the
// user has chosen no platform: neither `qt_platform` (QT_QPA_PLATFORM) nor
// a -platform option among `qt_arguments`. Wayland stays the fallback.
// Null stands for an unset variable.
std::optional<std::string> PreferredPlatform(const std::vector<char*>& qt_arguments,
                                             const char* qt_platform, const char* display,
                                             const char* wayland_display);

// Whether the platform Qt runs on is Wayland's, by its name.
bool IsWayland(const std::string& platform_name);

}  // namespace morvapaint
