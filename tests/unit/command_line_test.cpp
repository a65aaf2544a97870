/*
 * Feeds argument lists to ParseCommandLine and compares the CommandLine it returns: the request,
 * the paths, the scale, the arguments passed on to Qt and any complaint about a file name. Most
 * cases sit in tables and go through Arguments, which builds an argv as main would get it; the
 * file name checks build theirs by hand. After a usage error only the request is compared, so the
 * other columns of such rows carry no promise. OnOneLine, which makes text fit for a message, is
 * tested last.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvapaint {
namespace {

// The program's name and `args`, as main receives them.
struct Arguments {
  // The pointers are taken once `words` is complete, since a later insertion could move the
  // strings and leave argv dangling. A copy of this object would still point into the strings of
  // the first.
  explicit Arguments(const std::vector<std::string>& args) : words{"morvapaint"} {
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  // The count leaves out the closing null pointer, just as argc does.
  CommandLine Parse() { return ParseCommandLine(static_cast<int>(words.size()), argv.data()); }
  std::vector<std::string> words;
  std::vector<char*> argv;
};

// One argument list and what must come of it. For kUsageError the fields after `request` are not
// compared.
struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  Request request;
  std::string maze_path;
  std::vector<std::string> qt;  // what QApplication sees after the program's name
};

TEST(CommandLineTest, ArgumentRules) {
  // At most one path is taken, with "Morva.bin" when there is none. A Qt option goes to `qt`
  // together with its value, so "x.bin" after -qwindowtitle is no path. After "--" even
  // "-platform" is a path. A second path is an error even beside --help.
  const Case cases[] = {
      {"none", {}, Request::kEdit, "Morva.bin", {}},
      {"one path", {"level1.bin"}, Request::kEdit, "level1.bin", {}},
      {"path with spaces", {"my mazes/level 1.bin"}, Request::kEdit, "my mazes/level 1.bin", {}},
      {"a lone dash is a path", {"-"}, Request::kEdit, "-", {}},
      {"/? names a file here", {"/?"}, Request::kEdit, "/?", {}},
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
    Arguments arguments(c.args);
    const std::vector<char*>& argv = arguments.argv;
    const CommandLine command = arguments.Parse();
    EXPECT_EQ(command.request, c.request) << c.name;
    if (c.request == Request::kUsageError) continue;
    EXPECT_EQ(command.maze_path.toStdString(), c.maze_path) << c.name;
    EXPECT_EQ(command.name_error, "") << c.name;
    // front() and back() below need at least one element.
    ASSERT_FALSE(command.qt_arguments.empty()) << c.name;
    // Compares addresses, not text: the list must hold the very pointer it was given.
    EXPECT_EQ(command.qt_arguments.front(), argv[0]) << c.name;
    EXPECT_EQ(command.qt_arguments.back(), nullptr) << c.name;
    // Leaves out the program's name and the closing null, so a list of just those two gives an
    // empty vector.
    const std::vector<std::string> qt(command.qt_arguments.begin() + 1,
                                      command.qt_arguments.end() - 1);
    EXPECT_EQ(qt, c.qt) << c.name;
  }
}

TEST(CommandLineTest, ExportArguments) {
  struct ExportCase {
    const char* name;
    std::vector<std::string> args;
    Request request;
    std::string maze, picture;
    int scale;
  };
  // --export-png takes the next two words as they are, even "-a" and "--b". --scale may stand
  // before or after it, counts as 1 when absent and must be a single digit from 1 to 8, so "02"
  // and "+2" are refused. Unlike plain editing, an export accepts no Qt options, and neither
  // option may be given twice.
  const ExportCase cases[] = {
      {"maze and picture",
       {"--export-png", "a.bin", "a.png"},
       Request::kExportPng,
       "a.bin",
       "a.png",
       1},
      {"scale after",
       {"--export-png", "a.bin", "a.png", "--scale", "3"},
       Request::kExportPng,
       "a.bin",
       "a.png",
       3},
      {"scale before",
       {"--scale", "8", "--export-png", "a.bin", "a.png"},
       Request::kExportPng,
       "a.bin",
       "a.png",
       8},
      {"names that look like options",
       {"--export-png", "-a", "--b"},
       Request::kExportPng,
       "-a",
       "--b",
       1},
      {"help wins",
       {"--export-png", "a.bin", "a.png", "--help"},
       Request::kHelp,
       "a.bin",
       "a.png",
       1},
      {"no picture", {"--export-png", "a.bin"}, Request::kUsageError, "", "", 0},
      {"nothing", {"--export-png"}, Request::kUsageError, "", "", 0},
      {"twice",
       {"--export-png", "a", "b", "--export-png", "c", "d"},
       Request::kUsageError,
       "",
       "",
       0},
      {"a maze to edit beside it",
       {"--export-png", "a", "b", "c"},
       Request::kUsageError,
       "",
       "",
       0},
      {"Qt's options beside it",
       {"-reverse", "--export-png", "a", "b"},
       Request::kUsageError,
       "",
       "",
       0},
      {"scale without export", {"a.bin", "--scale", "2"}, Request::kUsageError, "", "", 0},
      {"scale without value",
       {"--export-png", "a", "b", "--scale"},
       Request::kUsageError,
       "",
       "",
       0},
      {"scale 0", {"--export-png", "a", "b", "--scale", "0"}, Request::kUsageError, "", "", 0},
      {"scale past the largest",
       {"--export-png", "a", "b", "--scale", "9"},
       Request::kUsageError,
       "",
       "",
       0},
      {"scale of two digits",
       {"--export-png", "a", "b", "--scale", "02"},
       Request::kUsageError,
       "",
       "",
       0},
      {"scale with a sign",
       {"--export-png", "a", "b", "--scale", "+2"},
       Request::kUsageError,
       "",
       "",
       0},
      {"scale twice",
       {"--export-png", "a", "b", "--scale", "2", "--scale", "2"},
       Request::kUsageError,
       "",
       "",
       0},
  };
  for (const ExportCase& c : cases) {
    Arguments arguments(c.args);
    const CommandLine command = arguments.Parse();
    EXPECT_EQ(command.request, c.request) << c.name;
    if (c.request == Request::kUsageError) continue;
    EXPECT_EQ(command.maze_path.toStdString(), c.maze) << c.name;
    EXPECT_EQ(command.picture_path.toStdString(), c.picture) << c.name;
    EXPECT_EQ(command.scale, c.scale) << c.name;
    EXPECT_EQ(command.name_error, "") << c.name;
  }
  // A picture's name is held as unchanged as a maze's.
  std::string program = "morvapaint", option = "--export-png", maze = "a.bin", png = "p\xff.png";
  // ParseCommandLine takes char*, so the words are local strings that can be written to and that
  // outlive the call.
  char* argv[] = {program.data(), option.data(), maze.data(), png.data(), nullptr};
  EXPECT_EQ(ParseCommandLine(4, argv).name_error,
            "cannot use the file name 'p\\xff.png': it is not valid UTF-8");
}

// Every file call takes the name Qt holds; one that does not turn back into
// the same bytes would read and write another file.
TEST(CommandLineTest, NamesThatCannotBeKeptAreRefused) {
  struct NameCase {
    std::string argument;
    std::string error;  // empty: taken as it is
  };
  // The refused names hold bytes that are not UTF-8: a lone ff, a Latin-1 e9 and ed a0 80, which
  // would encode the surrogate U+D800. Such bytes appear in the error as \x and two hex digits.
  const NameCase cases[] = {
      {"level1.bin", ""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89.bin", ""},
      {"two\nlines.bin", ""},
      {"\xef\xbb\xbfMorva.bin", ""},  // a byte-order mark first is a character of the name
      {"maze\xff.bin", "cannot use the file name 'maze\\xff.bin': it is not valid UTF-8"},
      {"latin1 caf\xe9.bin",
       "cannot use the file name 'latin1 caf\\xe9.bin': it is not valid UTF-8"},
      {"surrogate \xed\xa0\x80",
       "cannot use the file name 'surrogate \\xed\\xa0\\x80': it is not valid UTF-8"},
  };
  for (const NameCase& c : cases) {
    std::string program = "morvapaint", argument = c.argument;
    char* argv[] = {program.data(), argument.data(), nullptr};
    const CommandLine command = ParseCommandLine(2, argv);
    // A name that cannot be kept does not change the request. The refusal shows in name_error
    // alone, so a caller has to look there before using the path.
    EXPECT_EQ(command.request, Request::kEdit) << c.argument;
    EXPECT_EQ(command.name_error, c.error) << c.argument;
    if (c.error.empty()) {
      // The bytes must come back exactly, the byte-order mark and the line break included.
      EXPECT_EQ(command.maze_path.toStdString(), c.argument);
    }
  }
}

TEST(CommandLineTest, MessagesAreOneLineOfText) {
  // Line breaks, tabs and carriage returns become \n, \t and \r; other control characters become
  // \x and two hex digits, byte by byte, U+0085 and U+009B among them, while U+00A0 just past them
  // stays. Bytes that are not valid UTF-8 are escaped too: overlong forms, cut sequences and f4 90
  // 80 80, which would be U+110000. The text with a NUL gives its length, 19, because a plain
  // literal would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain 'text'", "plain 'text'"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("nul\0bell\a esc\x1b del\x7f", 19), "nul\\x00bell\\x07 esc\\x1b del\\x7f"},
      {"nel \xc2\x85 csi \xc2\x9b", "nel \\xc2\\x85 csi \\xc2\\x9b"},
      {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
      {"bad \xff \xc3 cut", "bad \\xff \\xc3 cut"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
      {"cut short \xe2\x82", "cut short \\xe2\\x82"},
  };
  // The label is the escaped form, which keeps control characters out of the failure report.
  for (const auto& [text, shown] : cases) EXPECT_EQ(OnOneLine(text), shown) << shown;
}

}  // namespace
}  // namespace morvapaint
