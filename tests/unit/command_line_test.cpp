#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvapaint {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  Request request;
  std::string maze_path;
  std::vector<std::string> qt;  // what QApplication sees after the program's name
};

TEST(CommandLineTest, ArgumentRules) {
  const Case cases[] = {
      {"none", {}, Request::kEdit, "Morva.bin", {}},
      {"one path", {"level1.bin"}, Request::kEdit, "level1.bin", {}},
      {"path with spaces", {"my mazes/level 1.bin"}, Request::kEdit, "my mazes/level 1.bin", {}},
      {"a lone dash is a path", {"-"}, Request::kEdit, "-", {}},
      {"two paths", {"a.bin", "b.bin"}, Request::kUsageError, "a.bin", {}},
      {"help", {"--help"}, Request::kHelp, "Morva.bin", {}},
      {"version", {"--version"}, Request::kVersion, "Morva.bin", {}},
      {"help beside a path", {"--help", "a.bin"}, Request::kHelp, "a.bin", {}},
      {"help with two paths", {"a.bin", "--help", "b.bin"}, Request::kUsageError, "a.bin", {}},
      {"unknown long option", {"--frob"}, Request::kUsageError, "Morva.bin", {}},
      {"unknown short option", {"-x", "a.bin"}, Request::kUsageError, "a.bin", {}},
      {"help spelt short", {"-h"}, Request::kUsageError, "Morva.bin", {}},
      {"Qt option and path",
       {"-platform", "offscreen", "a.bin"},
       Request::kEdit,
       "a.bin",
       {"-platform", "offscreen"}},
      {"Qt option with two dashes",
       {"a.bin", "--style", "fusion", "-reverse"},
       Request::kEdit,
       "a.bin",
       {"--style", "fusion", "-reverse"}},
      {"Qt option in one word", {"-style=fusion"}, Request::kEdit, "Morva.bin", {"-style=fusion"}},
      {"Qt option without its value", {"-platform"}, Request::kUsageError, "Morva.bin", {}},
      {"a Qt option's value is not the path",
       {"-qwindowtitle", "x.bin"},
       Request::kEdit,
       "Morva.bin",
       {"-qwindowtitle", "x.bin"}},
      {"after --, a path that looks like an option",
       {"--", "-platform"},
       Request::kEdit,
       "-platform",
       {}},
      {"after --, still one path only", {"--", "a", "b"}, Request::kUsageError, "a", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"morvapaint"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const CommandLine command = ParseCommandLine(static_cast<int>(words.size()), argv.data());
    EXPECT_EQ(command.request, c.request) << c.name;
    if (c.request == Request::kUsageError) continue;
    EXPECT_EQ(command.maze_path, c.maze_path) << c.name;
    ASSERT_FALSE(command.qt_arguments.empty()) << c.name;
    EXPECT_EQ(command.qt_arguments.front(), argv[0]) << c.name;
    EXPECT_EQ(command.qt_arguments.back(), nullptr) << c.name;
    const std::vector<std::string> qt(command.qt_arguments.begin() + 1,
                                      command.qt_arguments.end() - 1);
    EXPECT_EQ(qt, c.qt) << c.name;
  }
}

}  // namespace
}  // namespace morvapaint
