// The built editor's answers that need no display: --help, --version, the
// usage errors and the refusal to edit without a display, each given with no
// display at all, as in a bare terminal; a maze's picture written from the
// command line; and the editor's end on a signal, on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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
  const std::string usage =
      "usage: morvapaint [--help] [--version] [MAZE | --export-png MAZE PNG [--scale N]]\n";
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

// Whether the process has a handler of its own for `signal`, as the
// kernel shows it; false once the process is gone.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:"))
      return std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1;
  return false;
}

// A hang-up, a termination request or an interrupt ends the editor with
// 128 + the signal, as a shell reports a program that ended itself on it;
// with nothing changed, nothing is written beside the maze.
TEST(MorvapaintCli, EndsOnASignalWritingNothingWhenUnchanged) {
  const fs::path root =
      fs::temp_directory_path() / ("morvapaint-signal-" + std::to_string(getpid()));
  const std::string maze(1408, '\1');
  for (const int number : {SIGHUP, SIGTERM, SIGINT}) {
    const std::string name = std::string("SIG") + sigabbrev_np(number);
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    std::ofstream(root / "work" / "Morva.bin", std::ios::binary) << maze;

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // As a desktop starts it: no signal ignored or held off.
      for (const int s : {SIGHUP, SIGTERM, SIGINT}) ::signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (chdir((root / "work").c_str()) != 0 || !std::freopen((root / "err").c_str(), "w", stderr))
        _exit(127);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
      execl(MORVAPAINT_BIN, "morvapaint", "Morva.bin", static_cast<char*>(nullptr));
      _exit(127);
    }
    // A signal sent before the editor takes it over would end it by the
    // default action, which is no fault of the editor's.
    int raw = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Catches(pid, number) && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &raw, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended) {
      ADD_FAILURE() << name << ": ended before it was sent, status " << raw << ": "
                    << ReadText(root / "err");
      continue;
    }
    const bool caught = Catches(pid, number);
    EXPECT_TRUE(caught) << name << " is not caught after 30 s";
    kill(pid, caught ? number : SIGKILL);
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    if (!caught) continue;

    EXPECT_TRUE(WIFEXITED(raw)) << name << ": ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 128 + number) << name;
    // Qt's own warnings aside, the editor says nothing.
    const std::string said = ReadText(root / "err");
    EXPECT_EQ(said.find("morvapaint:"), std::string::npos) << name << ": " << said;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root / "work")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Morva.bin"}) << name;
    EXPECT_EQ(ReadText(root / "work" / "Morva.bin"), maze) << name;
  }
  fs::remove_all(root);
}

// The picture of a maze from the command line, in a folder of its own that
// holds the sample maze, a short one, an old picture and a folder. Each
// failure leaves the old picture as it was and no other file behind.
TEST(MorvapaintCli, ExportsAPicture) {
  struct ExportCase {
    const char* name;
    std::string command;  // after the program's name; the shell's set-up before it
    int status;
    std::string err;
    int width = 0;  // of the picture written as new.png, or 0 for none
    std::string setup = "";
  };
  const std::string usage =
      "usage: morvapaint [--help] [--version] [MAZE | --export-png MAZE PNG [--scale N]]\n";
  const ExportCase cases[] = {
      {"the sample", "--export-png Morva.bin new.png", 0, "", 384},
      {"twice the scale", "--export-png Morva.bin new.png --scale 2", 0, "", 768},
      {"a short maze, as the editor shows it", "--export-png short.bin new.png", 0, "", 384},
      {"over the old picture", "--export-png Morva.bin old.png", 0, ""},
      {"into the empty file a thumbnail service holds open and reads",
       "--export-png Morva.bin new.png && [ -s /dev/fd/3 ]", 0, "", 384,
       ": >new.png; exec 3<new.png;"},
      {"no picture named", "--export-png Morva.bin", 2, usage},
      {"a bad scale", "--export-png Morva.bin new.png --scale 0", 2, usage},
      {"a scale past the largest", "--export-png Morva.bin new.png --scale 9", 2, usage},
      {"a maze beside it", "other.bin --export-png Morva.bin new.png", 2, usage},
      {"a missing maze", "--export-png missing.bin new.png", 1,
       "morvapaint: cannot read 'missing.bin': No such file or directory\n"},
      {"a folder for a maze", "--export-png folder new.png", 1,
       "morvapaint: cannot read 'folder': it is a directory\n"},
      {"a folder for the picture", "--export-png Morva.bin folder", 1,
       "morvapaint: cannot write 'folder': it is not a regular file\n"},
      {"a missing folder", "--export-png Morva.bin nowhere/new.png", 1,
       "morvapaint: cannot write 'nowhere/new.png': No such file or directory\n"},
      {"the maze itself", "--export-png Morva.bin ./Morva.bin", 1,
       "morvapaint: cannot write './Morva.bin': it is the maze itself\n"},
      {"a file size limit", "--export-png Morva.bin old.png --scale 4", 1,
       "morvapaint: cannot write 'old.png': File too large\n", 0, "ulimit -f 1; trap '' XFSZ;"},
  };
  const fs::path root = fs::temp_directory_path() / ("morvapaint-png-" + std::to_string(getpid()));
  for (const ExportCase& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    fs::copy_file(MORVA_SAMPLE_MAZE, root / "Morva.bin");
    std::ofstream(root / "short.bin") << std::string(100, '\1');
    std::ofstream(root / "old.png") << "the old picture";
    const std::string maze = ReadText(root / "Morva.bin");
    const std::string command = "cd " + Quoted(root.string()) + " && " + c.setup +
                                " env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(MORVAPAINT_BIN) +
                                " " + c.command + " 2>" + Quoted((root / "err").string());
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.name;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name;
    EXPECT_EQ(ReadText(root / "err"), c.err) << c.name;
    fs::remove(root / "err");
    EXPECT_EQ(ReadText(root / "Morva.bin"), maze) << c.name;
    const std::string old = ReadText(root / "old.png");
    if (c.status != 0 || c.width != 0)
      EXPECT_EQ(old, "the old picture") << c.name;
    else
      EXPECT_EQ(old.substr(1, 3), "PNG") << c.name;
    // Nothing but what the case made: no temporary file left over.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(root))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"Morva.bin", "folder", "old.png", "short.bin"};
    if (c.width != 0) expected.insert(expected.begin() + 2, "new.png");
    EXPECT_EQ(names, expected) << c.name;
    if (c.width == 0) continue;
    // The width and height from the PNG's header, big-endian at 16 and 20.
    const std::string png = ReadText(root / "new.png");
    ASSERT_GE(png.size(), 24u) << c.name;
    auto number = [&](std::size_t at) {
      return (static_cast<unsigned char>(png[at + 2]) << 8) |
             static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(png.substr(1, 3), "PNG") << c.name;
    EXPECT_EQ(number(16), c.width) << c.name;
    EXPECT_EQ(number(20), c.width * 44 / 32) << c.name;
  }
  fs::remove_all(root);
}

}  // namespace
