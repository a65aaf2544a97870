// The built editor's answers that need no display: --help, --version, the
// usage errors and the refusal to edit without a display, each given with no
// display at all, as in a bare terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "morva_version.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;             // a prefix of standard output
  std::string err;             // the whole of standard error
  std::string stdout_to = "";  // a redirection of standard output, instead of a file
  std::string out_end = "";    // a suffix of standard output
};

TEST(MorvapaintCli, AnswersWithoutADisplay) {
  const std::string usage = "usage: morvapaint [--help] [--version] [MAZE]\n";
  const Case cases[] = {
      {"help",
       {"--help"},
       0,
       usage + "Edits the maze file MAZE",
       "",
       "",
       "\n\nTo report a problem, see \"Reporting problems\" in the README.\n"},
      {"version",
       {"--version"},
       0,
       "morvapaint (Morva tools) " MORVA_VERSION "\nCopyright (c) ",
       "",
       "",
       "\nLicense: MIT (Expat); there is NO WARRANTY.\n"},
      {"help to a full disk",
       {"--help"},
       1,
       "",
       "morvapaint: cannot write standard output: No space left on device\n",
       ">/dev/full"},
      {"version to a full disk",
       {"--version"},
       1,
       "",
       "morvapaint: cannot write standard output: No space left on device\n",
       ">/dev/full"},
      {"help to a closed stdout",
       {"--help"},
       1,
       "",
       "morvapaint: cannot write standard output: Bad file descriptor\n",
       ">&-"},
      {"version to a closed stdout",
       {"--version"},
       1,
       "",
       "morvapaint: cannot write standard output: Bad file descriptor\n",
       ">&-"},
      {"two arguments", {"a.bin", "b c.bin"}, 2, "", usage},
      {"unknown option", {"--frob"}, 2, "", usage},
      {"unknown option beside a path", {"a.bin", "-q"}, 2, "", usage},
      {"Qt option without its value", {"-platform"}, 2, "", usage},
      {"no display", {}, 1, "", "morvapaint: cannot open a display (DISPLAY is not set)\n"},
      {"a display that is not there",
       {"-display", ":65000", "level1.bin"},
       1,
       "",
       "morvapaint: cannot open a display (could not connect to display :65000)\n"},
  };
  const fs::path root = fs::temp_directory_path() / ("morvapaint-cli-" + std::to_string(getpid()));
  fs::create_directories(root / "work");
  for (const Case& c : cases) {
    std::string command =
        "cd " + Quoted((root / "work").string()) +
        " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE " +
        Quoted(MORVAPAINT_BIN);
    for (const std::string& a : c.args) command += " " + Quoted(a);
    fs::remove(root / "out");
    command += (c.stdout_to.empty() ? " >" + Quoted((root / "out").string()) : " " + c.stdout_to) +
               " 2>" + Quoted((root / "err").string());
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.name;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name;
    const std::string out = ReadText(root / "out");
    EXPECT_EQ(out.substr(0, c.out.size()), c.out) << c.name << ": " << out;
    EXPECT_TRUE(out.ends_with(c.out_end)) << c.name << ": " << out;
    if (c.out.empty()) {
      EXPECT_EQ(out, "") << c.name;
    }
    EXPECT_EQ(ReadText(root / "err"), c.err) << c.name;
    EXPECT_TRUE(fs::is_empty(root / "work")) << c.name << ": nothing written";
  }
  fs::remove_all(root);
}

}  // namespace
