/*
 * Tests the choice of Qt platform at start-up. PreferredPlatform gets the program's arguments and
 * three environment values, and returns a platform list or nothing, which leaves the choice to Qt.
 * IsWayland tells from a platform's name whether it is a Wayland one.
 */
#include "display_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvapaint;

namespace {

TEST(DisplayPlatformTest, PrefersX11WhereverAnXDisplayIsThereAndTheUserChoseNone) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* qt_platform;
    const char* display;
    const char* wayland_display;
    std::optional<std::string> expected;
  } const cases[] = {
      {"Wayland desktop with XWayland", {}, nullptr, ":0", "wayland-0", "xcb;wayland"},
      {"X11 desktop: Qt's own choice", {}, nullptr, ":0", nullptr, std::nullopt},
      {"Wayland without X: Qt's own choice", {}, nullptr, nullptr, "wayland-0", std::nullopt},
      {"empty DISPLAY is none", {}, nullptr, "", "wayland-0", std::nullopt},
      {"QT_QPA_PLATFORM is the user's choice", {}, "wayland", ":0", "wayland-0", std::nullopt},
      {"an empty QT_QPA_PLATFORM is none", {}, "", ":0", "wayland-0", "xcb;wayland"},
      {"-platform is the user's choice",
       {"-platform", "wayland"},
       nullptr,
       ":0",
       "wayland-0",
       std::nullopt},
      {"--platform too", {"--platform", "wayland"}, nullptr, ":0", "wayland-0", std::nullopt},
      {"another option is not", {"-style", "fusion"}, nullptr, ":0", "wayland-0", "xcb;wayland"},
  };
  // A list comes back only when both displays are set and neither an argument nor QT_QPA_PLATFORM
  // names a platform; null and "" both count as not set. Qt tries "xcb;wayland" from left to
  // right, so Wayland remains the fallback.
  for (const Case& c : cases) {
    std::vector<std::string> words = {"morvapaint"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> arguments;
    // Pointers are taken after the last insertion, as growing `words` could move the strings.
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    EXPECT_EQ(PreferredPlatform(arguments, c.qt_platform, c.display, c.wayland_display), c.expected)
        << c.what;
  }
}

TEST(DisplayPlatformTest, KnowsWaylandByItsPluginNames) {
  EXPECT_TRUE(IsWayland("wayland"));
  // A plain comparison with "wayland" would miss this variant.
  EXPECT_TRUE(IsWayland("wayland-egl"));
  EXPECT_FALSE(IsWayland("xcb"));
  EXPECT_FALSE(IsWayland("offscreen"));
}

}  // namespace
