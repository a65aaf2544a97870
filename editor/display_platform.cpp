/*
 * Picks the platform by early returns, the user's own choice tested first, and tells Wayland from
 * a platform's name.
 */
#include "display_platform.h"

#include <string_view>

namespace morvapaint {
namespace {

bool Set(const char* variable) {
  return variable && *variable;
}

}  // namespace

std::optional<std::string> PreferredPlatform(const std::vector<char*>& qt_arguments,
                                             const char* qt_platform, const char* display,
                                             const char* wayland_display) {
  if (Set(qt_platform)) return std::nullopt;
  for (const char* argument : qt_arguments) {
    // The list ends in a null pointer, from which no string_view may be made.
    if (!argument) continue;
    const std::string_view word = argument;
    // Qt reads "--platform" as "-platform".
    if (word == "-platform" || word == "--platform") return std::nullopt;
  }
  // Without Wayland, X11 is Qt's own choice already.
  if (!Set(display) || !Set(wayland_display)) return std::nullopt;
  return "xcb;wayland";
}

bool IsWayland(const std::string& platform_name) {
  // Searching backwards from position 0 tests the prefix alone, so "wayland-egl" counts too.
  return platform_name.rfind("wayland", 0) == 0;
}

}  // namespace morvapaint
