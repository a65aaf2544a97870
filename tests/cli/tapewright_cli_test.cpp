// The built program, run as a user runs it: in a scratch directory, reading a
// dump from elsewhere, with tzxlist as an independent reader of its tapes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "morva_version.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

struct Result {
  int status;
  std::string err;
  std::string out;
};

std::string TextOf(const fs::path& p) {
  Bytes b = ReadBytes(p);
  std::string text(b.begin(), b.end());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class TapewrightCli : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tapewright-cli-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(work());
    fs::create_directories(game());
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  fs::path work() const { return root_ / "work"; }
  fs::path game() const { return root_ / "game"; }

  // Runs tapewright in work() with the given arguments, words as given,
  // after the shell commands in `before` (run there too), its standard
  // output to a file unless `stdout_to` redirects it elsewhere.
  Result Run(const std::vector<std::string>& args, const std::string& before = "",
             const std::string& stdout_to = "") {
    std::string command =
        "cd " + Quoted(work().string()) + " && " + before + Quoted(TAPEWRIGHT_BIN);
    for (const std::string& a : args) command += " " + Quoted(a);
    const fs::path out = root_ / "stdout", err = root_ / "stderr";
    fs::remove(out);
    command += (stdout_to.empty() ? " >" + Quoted(out.string()) : " " + stdout_to) + " 2>" +
               Quoted(err.string());
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, TextOf(err), TextOf(out)};
  }

  // Names of everything in work(), to see that no stray file was left.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

std::string Tzxlist(const fs::path& tape, int* status) {
  std::string out;
  std::string command = Quoted(TZXLIST) + " " + Quoted(tape.string()) + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST_F(TapewrightCli, WritesBothImagesIntoTheCurrentDirectory) {
  WriteText(game() / "LEVEL1.TXT", "100: 1, 2, 3\r\n4, 5\r\n");
  Result r = Run({(game() / "LEVEL1.TXT").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Written as always, but said: its check byte 4 makes a tape that fails.
  EXPECT_EQ(r.err, "tapewright: " + (game() / "LEVEL1.TXT").string() +
                       ": warning: the check byte is 4 but the data needs 255; the tape will not "
                       "load");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN", "LEVEL1.TAP"}));
  EXPECT_EQ(fs::directory_iterator(game())->path().filename(), "LEVEL1.TXT");
  EXPECT_EQ(std::distance(fs::directory_iterator(game()), {}), 1);

  const Bytes tape = {0x13, 0x00, 0x00, 0x03, 'L',  'E',  'V',  'E',  'L',  '1',
                      ' ',  ' ',  ' ',  ' ',  0x03, 0x00, 0x64, 0x00, 0x00, 0x80,
                      0x83, 0x05, 0x00, 0xFF, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(ReadBytes(work() / "LEVEL1.TAP"), tape);
  EXPECT_EQ(ReadBytes(work() / "LEVEL1.BIN"), (Bytes{1, 2, 3, 4, 0xFF}));
}

TEST_F(TapewrightCli, TapeOfACorrectDumpPassesAnIndependentReader) {
  // 3 data bytes, then their check byte (0xFF ^ 1 ^ 2 ^ 3 = 0xFF), then an
  // empty line so that no value of ours is lost to the final 0xFF.
  WriteText(game() / "code.txt", "32768: 1, 2, 3\n255\n\n");
  Result r = Run({(game() / "code.txt").string()});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");  // silent when the tape will load
  int status;
  std::string listing = Tzxlist(work() / "code.TAP", &status);
  EXPECT_EQ(status, 0) << listing;
  EXPECT_NE(listing.find("Bytes: \"code      \" CODE  32768, 3"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("FAIL"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Datablock length: 3\n  Checksum: 0xff (PASS)"), std::string::npos)
      << listing;
}

TEST_F(TapewrightCli, ReplacesALongerOlderTapeWhole) {
  WriteText(work() / "LEVEL1.TAP", std::string(500, 'x'));
  WriteText(game() / "LEVEL1.TXT", "100: 1, 2, 3\r\n4, 5\r\n");
  ASSERT_EQ(Run({(game() / "LEVEL1.TXT").string()}).status, 0);
  EXPECT_EQ(fs::file_size(work() / "LEVEL1.TAP"), 23u + 5u);
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN", "LEVEL1.TAP"}));
}

struct NameCase {
  const char* dump;
  const char* base;
  const char* tape_name;
};

TEST_F(TapewrightCli, NamesOutputsAfterTheDump) {
  const NameCase cases[] = {
      {"a.b.c", "a.b", "a.b       "},
      {"MAZE", "MAZE", "MAZE      "},
      {".hidden", "", "          "},
      {"level.txt", "level", "level     "},
      {"ninechars.txt", "ninechars", "ninechar  "},
      {"tiles_extra.txt", "tiles_extra", "tiles_ex  "},
  };
  for (const NameCase& c : cases) {
    for (const auto& e : fs::directory_iterator(work())) fs::remove(e.path());
    WriteText(game() / c.dump, "1, 2, 3\n");
    ASSERT_EQ(Run({(game() / c.dump).string()}).status, 0) << c.dump;
    std::string base = c.base;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{base + ".BIN", base + ".TAP"})) << c.dump;
    Bytes tape = ReadBytes(work() / (base + ".TAP"));
    ASSERT_GE(tape.size(), 14u);
    EXPECT_EQ(std::string(tape.begin() + 4, tape.begin() + 14), c.tape_name) << c.dump;
  }
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> files_here;  // made in work() first, holding "1, 2\n"
  int status;
  std::string out, err;
  std::vector<std::string> written;             // outputs expected in work()
  std::vector<std::string> dangling_here = {};  // links to nothing, made in work() first
};

TEST_F(TapewrightCli, ArgumentsAreOnePathExceptExactlyHelpOrVersion) {
  const std::string help_start = "usage: tapewright DUMP\nConverts DUMP";
  const std::string warn =
      ": warning: the check byte is 1 but the data needs 255; the tape will "
      "not load";
  const ArgumentCase cases[] = {
      {"none", {}, {}, 2, "", "usage: tapewright DUMP", {}},
      {"spaces only", {"   "}, {}, 2, "", "usage: tapewright DUMP", {}},
      {"empty words", {"", " ", ""}, {}, 2, "", "usage: tapewright DUMP", {}},
      {"one path",
       {"level.txt"},
       {"level.txt"},
       0,
       "",
       "tapewright: level.txt" + warn,
       {"level.BIN", "level.TAP"}},
      {"a path with spaces",
       {"  my level.txt  "},
       {"my level.txt"},
       0,
       "",
       "tapewright: my level.txt" + warn,
       {"my level.BIN", "my level.TAP"}},
      {"two arguments are joined into one path",
       {"my", "level.txt"},
       {"my level.txt"},
       0,
       "",
       "tapewright: my level.txt" + warn,
       {"my level.BIN", "my level.TAP"}},
      {"--help", {"--help"}, {}, 0, help_start, "", {}},
      {"--version",
       {"--version"},
       {},
       0,
       "tapewright (Morva tools) " MORVA_VERSION "\nCopyright (c) ",
       "",
       {}},
      {"--help among other words is a path",
       {"--help", "me"},
       {},
       1,
       "",
       "tapewright: cannot open '--help me': No such file or directory",
       {}},
      {"an unknown option is a path",
       {"--frobnicate"},
       {},
       1,
       "",
       "tapewright: cannot open '--frobnicate': No such file or directory",
       {}},
      {"a file named --help here is converted",
       {"--help"},
       {"--help"},
       0,
       "",
       "tapewright: --help" + warn,
       {"--help.BIN", "--help.TAP"}},
      {"a file named --version here is converted",
       {"--version"},
       {"--version"},
       0,
       "",
       "tapewright: --version" + warn,
       {"--version.BIN", "--version.TAP"}},
      {"a dangling link named --help here is a path",
       {"--help"},
       {},
       1,
       "",
       "tapewright: cannot open '--help': No such file or directory",
       {},
       {"--help"}},
  };
  for (const ArgumentCase& c : cases) {
    for (const auto& e : fs::directory_iterator(work())) fs::remove(e.path());
    for (const std::string& f : c.files_here) WriteText(work() / f, "1, 2\n");
    for (const std::string& l : c.dangling_here) fs::create_symlink(root_ / "nowhere", work() / l);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.name;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << c.name;
    }
    EXPECT_EQ(r.err, c.err) << c.name;
    std::vector<std::string> expected = c.written;
    expected.insert(expected.end(), c.files_here.begin(), c.files_here.end());
    expected.insert(expected.end(), c.dangling_here.begin(), c.dangling_here.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WorkFiles(), expected) << c.name;
  }
}

// Like other tools, an answer that could not be written is a failure.
TEST_F(TapewrightCli, HelpAndVersionFailWhenStandardOutputCannotBeWritten) {
  const struct {
    const char* arg;
    const char* stdout_to;
    const char* reason;
  } cases[] = {
      {"--help", ">/dev/full", "No space left on device"},
      {"--version", ">/dev/full", "No space left on device"},
      {"--help", ">&-", "Bad file descriptor"},
      {"--version", ">&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    Result r = Run({c.arg}, "", c.stdout_to);
    EXPECT_EQ(r.status, 1) << c.arg << c.stdout_to;
    EXPECT_EQ(r.err, std::string("tapewright: cannot write standard output: ") + c.reason)
        << c.arg << c.stdout_to;
  }
  // Read in full, the help ends by telling where to report a problem.
  Result r = Run({"--help"});
  EXPECT_EQ(r.out.substr(r.out.rfind('\n') + 1),
            "To report a problem, see \"Reporting problems\" in the README.");
  r = Run({"--version"});
  EXPECT_NE(r.out.find("\nLicense: MIT (Expat)"), std::string::npos) << r.out;
}

struct OddNameCase {
  const char* what;
  std::string base;       // the dump is base + ".txt"
  std::string tape_name;  // the header's ten bytes
  std::string shown;      // how a message shows the dump's name
};

// Names as file systems hold them: near the 255-byte limit, CJK, control
// characters, bytes that are no UTF-8 and accents stored apart from their
// letters. Each converts, names its outputs after the dump, and a failure
// with it still prints one line that leaves the terminal as it was.
TEST_F(TapewrightCli, OddAndLongNamesWork) {
  std::string cjk;
  for (int i = 0; i < 80; ++i) cjk += "\xE6\x97\xA5";  // 240 bytes
  const OddNameCase cases[] = {
      {"240 bytes", std::string(240, 'a'), "aaaaaaaa  ", std::string(240, 'a')},
      {"251 bytes, the longest whose outputs fit", std::string(251, 'b'), "bbbbbbbb  ",
       std::string(251, 'b')},
      {"80 CJK characters", cjk, "????????  ", cjk},
      {"a newline", "a\nb", "a\nb       ", "a\\nb"},
      {"a tab, an escape and a DEL", "t\tx\x1B\x7F", "t\tx\x1B\x7F     ", "t\\tx\\x1b\\x7f"},
      {"invalid UTF-8", "\xC0\x80z\xFF", "??z?      ", "\\xc0\\x80z\\xff"},
      {"a C1 control (NEL)", "a\xC2\x85z", "a\x85z       ", "a\\xc2\\x85z"},
      {"an accent apart from its letter", "cafe\xCC\x81", "caf\xE9      ", "cafe\xCC\x81"},
      {"the same letter composed", "caf\xC3\xA9", "caf\xE9      ", "caf\xC3\xA9"},
  };
  for (const OddNameCase& c : cases) {
    for (const auto& e : fs::directory_iterator(work())) fs::remove(e.path());
    const fs::path dump = game() / (c.base + ".txt");
    WriteText(dump, "1, 2, 3\n255\n\n");
    Result r = Run({dump.string()});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{c.base + ".BIN", c.base + ".TAP"})) << c.what;
    Bytes tape = ReadBytes(work() / (c.base + ".TAP"));
    ASSERT_EQ(tape.size(), 23u + 5u) << c.what;
    EXPECT_EQ(std::string(tape.begin() + 4, tape.begin() + 14), c.tape_name) << c.what;

    WriteText(dump, "1\n-2\n");
    r = Run({dump.string()});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "tapewright: " + game().string() + "/" + c.shown + ".txt:2: negative value -2")
        << c.what;
    fs::remove(dump);
  }
  // Past the limit the outputs' own names are too long: said, nothing left.
  for (const auto& e : fs::directory_iterator(work())) fs::remove(e.path());
  const std::string too_long(255, 'c');
  WriteText(game() / too_long, "1, 2\n");
  Result r = Run({(game() / too_long).string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tapewright: cannot write '" + too_long + ".TAP': File name too long");
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

// The shapes of dump users write, through the real program: the values on
// one long last line, a byte-order mark, tabs and mixed line ends.
TEST_F(TapewrightCli, DumpsAsUsersWriteThem) {
  std::string one_line = "32768: ";
  for (int i = 0; i < 65533; ++i) one_line += "0, ";
  const struct {
    const char* what;
    std::string text;
    std::size_t L;
    std::uint16_t address;
  } cases[] = {
      {"65535 values on one last line", one_line + "255, 9", 65535, 32768},
      {"the same followed by an empty line", one_line + "255\r\n\r\n", 65535, 32768},
      {"a byte-order mark before the first label",
       "\xEF\xBB\xBF"
       "32768: 1, 2, 3\r\n255\r\n\r\n",
       5, 32768},
      {"tabs and mixed line ends", "\t40000:\t1,\t2\n3\r\n255\r\r\n", 5, 40000},
  };
  for (const auto& c : cases) {
    WriteText(game() / "level.txt", c.text);
    Result r = Run({(game() / "level.txt").string()});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.what;
    Bytes tape = ReadBytes(work() / "level.TAP");
    ASSERT_EQ(tape.size(), 23 + c.L) << c.what;
    EXPECT_EQ(tape[16] + 256 * tape[17], c.address) << c.what;
    EXPECT_EQ(fs::file_size(work() / "level.BIN"), c.L) << c.what;
  }
}

// A dump that is a FIFO is read as it comes; one that never ends stops at
// the first value past a tape block. Skipped values and blank lines count
// towards nothing: a dump of only those is read until its writer stops.
TEST_F(TapewrightCli, ReadsDumpsFromFifos) {
  ASSERT_EQ(mkfifo((game() / "level.txt").c_str(), 0600), 0);
  const std::string fifo = Quoted((game() / "level.txt").string());
  Result r = Run({(game() / "level.txt").string()},
                 "{ printf '100: 1, 2, 3\\r\\n255\\r\\n\\r\\n' >" + fifo + " & } && ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(work() / "level.BIN"), (Bytes{1, 2, 3, 255, 0xFF}));

  // `yes` ends by SIGPIPE once tapewright has closed the FIFO.
  r = Run({(game() / "level.txt").string()}, "{ yes 1 >" + fifo + " & } && ");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tapewright: " + (game() / "level.txt").string() +
                       ":65536: more than 65535 values do not fit a tape block");
  EXPECT_EQ(ReadBytes(work() / "level.BIN"), (Bytes{1, 2, 3, 255, 0xFF}));

  // A FIFO of its own: the `yes` above may still be writing into the first.
  ASSERT_EQ(mkfifo((game() / "skipped.txt").c_str(), 0600), 0);
  r = Run({(game() / "skipped.txt").string()},
          "{ { yes 1000 | head -n 200000; yes '' | head -n 200000; printf '7, 8\\r\\n'; } >" +
              Quoted((game() / "skipped.txt").string()) + " & } && ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(work() / "skipped.BIN"), (Bytes{7, 0xFF}));
}

struct FailCase {
  const char* name;
  std::string dump_text;  // written as work()/level.txt when not empty
  std::vector<std::string> args;
  int status;
  std::string message;
};

TEST_F(TapewrightCli, FailuresSayWhyAndLeaveOldOutputsAlone) {
  const std::string huge = [] {
    std::string t;
    for (int i = 0; i < 70000; ++i) t += "1,";
    return t + "\n";
  }();
  const FailCase cases[] = {
      {"no argument", "", {}, 2, "usage: tapewright DUMP"},
      {"missing dump",
       "",
       {"x.txt"},
       1,
       "tapewright: cannot open 'x.txt': No such file or directory"},
      {"quoted path",
       "1\n",
       {"\"level.txt\""},
       1,
       "tapewright: cannot open '\"level.txt\"': No such file or directory"},
      {"directory", "", {"."}, 1, "tapewright: cannot open '.': Is a directory"},
      {"endless line",
       "",
       {"/dev/zero"},
       1,
       "tapewright: /dev/zero:1: line longer than 1048576 characters"},
      {"negative",
       "1, 2\n9: -1, 2\n",
       {"level.txt"},
       1,
       "tapewright: level.txt:2: negative value -1"},
      {"too big a number",
       "1\n99999999999\n",
       {"level.txt"},
       1,
       "tapewright: level.txt:2: number out of range: 99999999999"},
      {"no values",
       "300\n",
       {"level.txt"},
       1,
       "tapewright: level.txt: no byte values (every value is above 255)"},
      {"too many",
       huge,
       {"level.txt"},
       1,
       "tapewright: level.txt:1: more than 65535 values do not fit a tape block"},
      {"address",
       "\n\n70000: 1, 2\n",
       {"level.txt"},
       1,
       "tapewright: level.txt:3: load address 70000 out of range"},
  };
  for (const FailCase& c : cases) {
    for (const auto& e : fs::directory_iterator(work())) fs::remove(e.path());
    WriteText(work() / "level.TAP", "old tape");
    WriteText(work() / "level.BIN", "old raw");
    if (!c.dump_text.empty()) WriteText(work() / "level.txt", c.dump_text);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.message) << c.name;
    EXPECT_EQ(ReadBytes(work() / "level.TAP"), (Bytes{'o', 'l', 'd', ' ', 't', 'a', 'p', 'e'}))
        << c.name;
    EXPECT_EQ(ReadBytes(work() / "level.BIN"), (Bytes{'o', 'l', 'd', ' ', 'r', 'a', 'w'}))
        << c.name;
    std::vector<std::string> expected = {"level.BIN", "level.TAP"};
    if (!c.dump_text.empty()) expected.push_back("level.txt");
    EXPECT_EQ(WorkFiles(), expected) << c.name;
  }
}

TEST_F(TapewrightCli, OutputTakenByADirectoryFailsCleanly) {
  WriteText(game() / "LEVEL1.TXT", "1, 2\n");
  fs::create_directory(work() / "LEVEL1.BIN");
  WriteText(work() / "LEVEL1.TAP", "old");
  Result r = Run({(game() / "LEVEL1.TXT").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tapewright: cannot write 'LEVEL1.BIN': Is a directory");
  // The tape image comes first and has been replaced; nothing else is left.
  EXPECT_EQ(fs::file_size(work() / "LEVEL1.TAP"), 23u + 2u);
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN", "LEVEL1.TAP"}));
}

// However the dump is named, an output that is its file, or the link it was
// named by, is refused before anything is written.
TEST_F(TapewrightCli, NeverWritesOverTheDumpItself) {
  const std::string text = "1, 2, 3\n";
  const struct {
    const char* what;
    const char* path;  // as typed in work()
    void (*make)(const fs::path& root);
    const char* dump;  // where its text lies, from root
  } cases[] = {
      {"its name", "LEVEL1.BIN", nullptr, "work/LEVEL1.BIN"},
      {"./ before it", "./LEVEL1.BIN", nullptr, "work/LEVEL1.BIN"},
      {"a way round through ..", "../work/LEVEL1.BIN", nullptr, "work/LEVEL1.BIN"},
      {"a link to its directory", "../via/LEVEL1.BIN",
       [](const fs::path& root) { fs::create_directory_symlink(root / "work", root / "via"); },
       "work/LEVEL1.BIN"},
      {"a link elsewhere to it", "../game/LEVEL1.BIN",
       [](const fs::path& root) {
         fs::create_symlink(root / "work/LEVEL1.BIN", root / "game/LEVEL1.BIN");
       },
       "work/LEVEL1.BIN"},
      {"a link here named like the output", "LEVEL1.BIN",
       [](const fs::path& root) {
         fs::remove(root / "work/LEVEL1.BIN");
         fs::create_symlink(root / "game/real.txt", root / "work/LEVEL1.BIN");
       },
       "game/real.txt"},
  };
  for (const auto& c : cases) {
    for (const fs::path& dir : {work(), game()})
      for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    fs::remove(root_ / "via");
    WriteText(work() / "LEVEL1.BIN", text);
    WriteText(game() / "real.txt", text);
    if (c.make) c.make(root_);
    Result r = Run({c.path});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err,
              "tapewright: cannot write 'LEVEL1.BIN': it is the dump itself; rename the dump")
        << c.what;
    EXPECT_EQ(TextOf(root_ / c.dump) + "\n", text) << c.what;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN"})) << c.what;
  }
}

// Another name for the dump's file is no reason to refuse, nor is another
// file whose name differs from the dump's in letter case alone, in a folder
// that tells such names apart: replacing it leaves the dump as it was.
TEST_F(TapewrightCli, ReplacesWhatIsNotTheDumpAndLeavesTheDumpAlone) {
  const std::string text = "1, 2, 3\n255\n\n";
  const struct {
    const char* what;
    const char* dump;    // from root
    const char* output;  // the name in work() that the run replaces
    void (*make)(const fs::path& dump, const fs::path& output);
    std::uintmax_t size;  // of the output after the run
  } cases[] = {
      {"a symbolic link", "game/LEVEL1.TAP", "LEVEL1.TAP",
       [](const fs::path& to, const fs::path& from) { fs::create_symlink(to, from); }, 23 + 5},
      {"a hard link", "game/LEVEL1.TAP", "LEVEL1.TAP",
       [](const fs::path& to, const fs::path& from) { fs::create_hard_link(to, from); }, 23 + 5},
      {"a hard link beside the dump", "work/LEVEL1.txt", "LEVEL1.TAP",
       [](const fs::path& to, const fs::path& from) { fs::create_hard_link(to, from); }, 23 + 5},
      {"a file beside the dump named like it but for letter case", "work/level1.bin", "level1.BIN",
       [](const fs::path&, const fs::path& other) { WriteText(other, "theirs"); }, 5},
  };
  for (const auto& c : cases) {
    for (const fs::path& dir : {work(), game()})
      for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    WriteText(root_ / c.dump, text);
    c.make(root_ / c.dump, work() / c.output);
    Result r = Run({(root_ / c.dump).string()});
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(TextOf(root_ / c.dump) + "\n", text) << c.what;
    EXPECT_FALSE(fs::is_symlink(work() / c.output)) << c.what;
    EXPECT_EQ(fs::file_size(work() / c.output), c.size) << c.what;
  }
}

}  // namespace
