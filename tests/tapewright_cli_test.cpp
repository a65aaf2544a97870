// The built program, run as a user runs it: in a scratch directory, reading a
// dump from elsewhere, with tzxlist as an independent reader of its tapes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Makes one shell word of any text. Nothing is special to the shell inside single quotes except
// the quote itself, so that one closes the string, adds an escaped quote and opens it again: a'b
// becomes 'a'\''b'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Gives an empty vector when the file cannot be opened, so a missing output shows up as a failed
// comparison and not as an exception.
Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// What one run left behind: the exit status, or -1 when there was none, and the text on stderr
// without its final newline.
struct Result {
  int status;
  std::string err;
};

// Gives each test its own root_ with two directories: work(), where the program runs and its
// outputs are expected, and game(), where a dump can lie apart from them. Run starts the program
// through the shell, and WorkFiles then shows what it left.
class TapewrightCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directories.
    root_ = fs::temp_directory_path() /
            ("tapewright-cli-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left this directory behind under a process id that is now in
    // use again.
    fs::remove_all(root_);
    fs::create_directories(work());
    fs::create_directories(game());
  }
  void TearDown() override {
    // remove_all cannot empty a directory its owner may not write to or search, so those rights
    // are put back on root_ first.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  fs::path work() const { return root_ / "work"; }
  fs::path game() const { return root_ / "game"; }

  // Runs tapewright in work() with the given arguments, words as given.
  Result Run(const std::vector<std::string>& args) {
    // The outputs go to the current directory, hence the cd. With && a failed cd gives a failing
    // status instead of a run in the wrong place.
    std::string command = "cd " + Quoted(work().string()) + " && " + Quoted(TAPEWRIGHT_BIN);
    for (const std::string& a : args) command += " " + Quoted(a);
    // Kept beside work() and game(), not inside them, so that it never counts as a stray file in
    // their listings. The redirection empties it again on each run.
    fs::path err = root_ / "stderr";
    command += " >/dev/null 2>" + Quoted(err.string());
    int raw = std::system(command.c_str());
    Bytes e = ReadBytes(err);
    std::string text(e.begin(), e.end());
    // Takes off a single newline; a second one would stay and break the exact comparisons of
    // messages.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // std::system returns a wait status, from which the exit code must be unpacked.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text};
  }

  // Names of everything in work(), to see that no stray file was left.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work())) names.push_back(e.path().filename());
    // A directory is listed in no particular order. Sorting by bytes puts capitals before small
    // letters, and the expected lists are written in that order.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

// Runs the tape reader on `tape` and returns what it printed, with stderr mixed in so that a
// failed check can show its complaints. `status` must not be null; it gets the exit code, or -1
// when there was none.
std::string Tzxlist(const fs::path& tape, int* status) {
  std::string out;
  std::string command = Quoted(TZXLIST) + " " + Quoted(tape.string()) + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // Called only after the output has been read to its end, as a reader blocked on a full pipe
  // would never exit.
  int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST_F(TapewrightCli, WritesBothImagesIntoTheCurrentDirectory) {
  // Five values, of which the last does not survive: the 5 becomes the closing 0xFF in the .BIN
  // file and is left out of the .TAP file.
  WriteText(game() / "LEVEL1.TXT", "100: 1, 2, 3\r\n4, 5\r\n");
  Result r = Run({(game() / "LEVEL1.TXT").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // silent on success
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN", "LEVEL1.TAP"}));
  EXPECT_EQ(fs::directory_iterator(game())->path().filename(), "LEVEL1.TXT");
  // Together with the line above, this shows that the dump is still the one file in its directory,
  // so nothing was written beside it.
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
  ASSERT_EQ(Run({(game() / "code.txt").string()}).status, 0);
  int status;
  std::string listing = Tzxlist(work() / "code.TAP", &status);
  EXPECT_EQ(status, 0) << listing;
  // The address comes from the dump's "32768:" prefix. The 3 is the announced length, two less
  // than the five bytes 1, 2, 3, 255 and the closing 0xFF.
  EXPECT_NE(listing.find("Bytes: \"code      \" CODE  32768, 3"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("FAIL"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Datablock length: 3\n  Checksum: 0xff (PASS)"), std::string::npos)
      << listing;
}

TEST_F(TapewrightCli, ReplacesALongerOlderTapeWhole) {
  WriteText(work() / "LEVEL1.TAP", std::string(500, 'x'));
  WriteText(game() / "LEVEL1.TXT", "100: 1, 2, 3\r\n4, 5\r\n");
  ASSERT_EQ(Run({(game() / "LEVEL1.TXT").string()}).status, 0);
  // Writing over the front of the old file would have left it at 500 bytes.
  EXPECT_EQ(fs::file_size(work() / "LEVEL1.TAP"), 23u + 5u);
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN", "LEVEL1.TAP"}));
}

struct NameCase {
  const char* dump;
  const char* base;
  const char* tape_name;
};

TEST_F(TapewrightCli, NamesOutputsAfterTheDump) {
  // Only the last extension is dropped, and the tape's name is then cut to eight characters and
  // padded to ten. ".hidden" is all extension, so its outputs are plainly ".BIN" and ".TAP".
  const NameCase cases[] = {
      {"a.b.c", "a.b", "a.b       "},
      {"MAZE", "MAZE", "MAZE      "},
      {".hidden", "", "          "},
      {"level.txt", "level", "level     "},
      {"ninechars.txt", "ninechars", "ninechar  "},
      {"tiles_extra.txt", "tiles_extra", "tiles_ex  "},
  };
  for (const NameCase& c : cases) {
    // Outputs of the case before would otherwise turn up in this one's WorkFiles.
    for (const auto& e : fs::directory_iterator(work())) fs::remove(e.path());
    WriteText(game() / c.dump, "1, 2, 3\n");
    ASSERT_EQ(Run({(game() / c.dump).string()}).status, 0) << c.dump;
    std::string base = c.base;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{base + ".BIN", base + ".TAP"})) << c.dump;
    Bytes tape = ReadBytes(work() / (base + ".TAP"));
    // Stops here if the tape is too short, since the name is read from bytes 4 to 13.
    ASSERT_GE(tape.size(), 14u);
    EXPECT_EQ(std::string(tape.begin() + 4, tape.begin() + 14), c.tape_name) << c.dump;
  }
}

TEST_F(TapewrightCli, CommandLineIsTheArgumentsJoinedAndTrimmed) {
  WriteText(work() / "my level.txt", "1, 2\n");
  // Two words joined by one space name the same file as the single padded argument below.
  EXPECT_EQ(Run({"my", "level.txt"}).status, 0);
  EXPECT_EQ(Run({"  my level.txt  "}).status, 0);
  EXPECT_TRUE(fs::exists(work() / "my level.TAP"));
}

struct FailCase {
  const char* name;
  std::string dump_text;  // written as work()/level.txt when not empty
  std::vector<std::string> args;
  int status;
  std::string message;
};

// Each case starts with old outputs in place and must end with the expected status and message,
// the old bytes unchanged and no extra file in work().
TEST_F(TapewrightCli, FailuresSayWhyAndLeaveOldOutputsAlone) {
  // 70000 values make a line of 140000 characters: too many for a block of 65535 bytes, yet well
  // below the line limit of 1048576, so it is the block limit that is reported.
  const std::string huge = [] {
    std::string t;
    for (int i = 0; i < 70000; ++i) t += "1,";
    return t + "\n";
  }();
  // Status 2 is for wrong usage, 1 for a conversion that failed. /dev/zero never ends a line, so
  // the program has to give up at its limit, and empty lines count towards the line number in a
  // message.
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
       "tapewright: level.txt: 70000 bytes do not fit a tape block (at most 65535)"},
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
    // Added at the end without sorting again, because "level.txt" comes after "level.TAP" in byte
    // order.
    if (!c.dump_text.empty()) expected.push_back("level.txt");
    EXPECT_EQ(WorkFiles(), expected) << c.name;
  }
}

TEST_F(TapewrightCli, OutputTakenByADirectoryFailsCleanly) {
  WriteText(game() / "LEVEL1.TXT", "1, 2\n");
  // A directory under the output's name makes the second write fail when the first has already
  // been done.
  fs::create_directory(work() / "LEVEL1.BIN");
  WriteText(work() / "LEVEL1.TAP", "old");
  Result r = Run({(game() / "LEVEL1.TXT").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tapewright: cannot write 'LEVEL1.BIN': Is a directory");
  // The tape image comes first and has been replaced; nothing else is left.
  EXPECT_EQ(fs::file_size(work() / "LEVEL1.TAP"), 23u + 2u);
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN", "LEVEL1.TAP"}));
}

TEST_F(TapewrightCli, NeverWritesOverTheDumpItself) {
  // The base name of LEVEL1.BIN is LEVEL1, so the raw output would land on the dump.
  WriteText(work() / "LEVEL1.BIN", "1, 2, 3\n");
  Result r = Run({"LEVEL1.BIN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tapewright: cannot write 'LEVEL1.BIN': it is the dump itself; rename the dump");
  EXPECT_EQ(ReadBytes(work() / "LEVEL1.BIN"), (Bytes{'1', ',', ' ', '2', ',', ' ', '3', '\n'}));
  // No LEVEL1.TAP either: unlike the directory case above, this one is refused before a tape is
  // left behind.
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"LEVEL1.BIN"}));
}

}  // namespace
