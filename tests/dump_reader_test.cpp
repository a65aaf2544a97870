/*
 * Checks how dump text becomes byte values plus a load address, and which faults stop it. The
 * tests fill a Dump and a DumpError from text in memory, then compare bytes, count, address, line
 * and message. In the accepted cases a closing 0xFF takes the place of the last value, unless a
 * blank last line follows it, in which case it is added after that value. The last test supplies
 * its own stream buffer, because a string stream cannot fail part-way.
 */
#include "dump_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "tape_image.h"

namespace tapewright {
namespace {

// Passes the same block limit in each case, so only the text varies. The limit decides whether
// bytes are kept, not whether the read succeeds.
bool Read(const std::string& text, Dump* dump, DumpError* error) {
  std::istringstream in(text);
  return ReadDump(in, kMaxBlockLength, dump, error);
}

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<std::uint8_t> D;
  std::int32_t LoadAddress;
};

// The load address stays open while it is 0, but a label directly after another labelled line does
// not replace it. In "0: 10, 20", "100: 30", "7", "200: 40" the label 100 is passed over, the
// unlabelled 7 ends the run, and 200 is taken. Rounding comes before the byte test: 255.5 becomes
// 256 and is skipped, while 254.5 goes to the even 254.
TEST(DumpReaderTest, CollectsBytesAndLoadAddress) {
  const ReadCase cases[] = {
      {"two lines", "100: 1, 2, 3\r\n4, 5\r\n", {1, 2, 3, 4, 0xFF}, 100},
      {"empty last line keeps all", "100: 1, 2, 3\r\n4, 5\r\n\r\n", {1, 2, 3, 4, 5, 0xFF}, 100},
      {"empty file", "", {0xFF}, 0},
      {"address 0 yields to a later label",
       "0: 10, 20\r\n100: 30\r\n7\r\n200: 40\r\n",
       {10, 20, 30, 7, 0xFF},
       200},
      {"first label wins", "5:1\r\n6:2\r\n", {1, 0xFF}, 5},
      {"label alone and empty field", "100:\r\n1,,2\r\n", {0, 1, 0, 0xFF}, 100},
      {"above 255 skipped", "1: 300, 7\r\n", {0xFF}, 1},
      {"blank line then trailing comma", "   \r\n12 , 13,\r\n", {12, 0xFF}, 0},
      {"hex and half to even", "&H10: &HFF, 2.5, 3.5\r\n", {255, 2, 0xFF}, 16},
      {"LF endings", "100: 1, 2, 3\n4, 5\n", {1, 2, 3, 4, 0xFF}, 100},
      {"LF does not join lines", "1, 2\n3\n", {1, 2, 0xFF}, 0},
      {"LF empty last line", "1, 2\n\n", {1, 2, 0xFF}, 0},
      {"lone CR endings", "1, 2\r3\r", {1, 2, 0xFF}, 0},
      {"mixed endings", "1\r\n2\n3\r4\r\n", {1, 2, 3, 0xFF}, 0},
      {"no final line end", "1, 2", {1, 0xFF}, 0},
      {"spaces-only last line", "1, 2\r\n   ", {1, 2, 0xFF}, 0},
      {"tabs-only line is a value", "1, 2\r\n\t\r\n3\r\n", {1, 2, 0, 0xFF}, 0},
      {"colon in what is left of the last line", "1: 2, 3: 4", {2, 0xFF}, 1},
      {"last line colon quirk after other lines", "7, 8\r\n1: 2, 3: 4\r\n", {7, 8, 2, 0xFF}, 1},
      {"label after label keeps address 0", "0: 1\r\n5: 2\r\n", {1, 0xFF}, 0},
      {"blank lines do not break a run of labels", "0: 1\r\n\r\n5: 2\r\n", {1, 0xFF}, 0},
      {"exponents", "1E2, 25E-1, 9\n", {100, 2, 0xFF}, 0},
      {"octal label", "&O17: 1, 2\n", {1, 0xFF}, 15},
      {"fractions rounded before the 255 test", "255.4, 255.5, 254.5, 0\n", {255, 254, 0xFF}, 0},
      {"label of other text reads as 0", "x: 1\r\n9: 2, 3\r\n", {1, 2, 0xFF}, 0},
  };
  for (const ReadCase& c : cases) {
    Dump dump;
    DumpError error;
    // A refused text ends the whole test here, since its dump would not be worth comparing; the
    // checks below let later rows run.
    ASSERT_TRUE(Read(c.text, &dump, &error)) << c.name << ": " << error.message;
    EXPECT_EQ(dump.D, c.D) << c.name;
    EXPECT_EQ(dump.L, c.D.size()) << c.name;
    EXPECT_EQ(dump.LoadAddress, c.LoadAddress) << c.name;
  }
}

TEST(DumpReaderTest, LongLinesAreValid) {
  std::string text;
  // The comma and space ending this line add no value, so it gives 40000 values and the 2 makes
  // 40001. The 2 then gives way to 0xFF.
  for (int i = 0; i < 40000; ++i) text += "1, ";
  text += "\r\n2\r\n";
  Dump dump;
  DumpError error;
  ASSERT_TRUE(Read(text, &dump, &error)) << error.message;
  EXPECT_EQ(dump.L, 40001u);
  EXPECT_EQ(dump.D[39999], 1);
  EXPECT_EQ(dump.D.back(), 0xFF);
}

TEST(DumpReaderTest, CountsButDoesNotKeepValuesBeyondATapeBlock) {
  std::string text;
  for (int line = 0; line < 700; ++line) {
    for (int i = 0; i < 100; ++i) text += "7,";
    text += "\n";
  }
  Dump dump;
  DumpError error;
  ASSERT_TRUE(Read(text, &dump, &error));
  // 700 lines of 100 values still give the true count, so a caller can tell an oversized dump from
  // an empty one although no bytes are kept.
  EXPECT_EQ(dump.L, 70000u);
  EXPECT_TRUE(dump.D.empty());
}

// An empty message marks a text that must be accepted. Line numbers start at 1, and 0 means that
// no single line is at fault.
struct FailCase {
  std::string text;
  long line;
  std::string message;
};

TEST(DumpReaderTest, ReportsFaultsWithTheirLine) {
  const FailCase cases[] = {
      {"300\r\n", 0, "no byte values (every value is above 255)"},
      {"1000, 256\r\n\r\n300", 0, "no byte values (every value is above 255)"},
      {"9: -1, 2\r\n", 1, "negative value -1"},
      {"1\r\n-3", 2, "negative value -3"},
      {"1\r\n2\r\n99999999999, 1\r\n", 3, "number out of range: 99999999999"},
      {"1\r\n99999999999: 1\r\n", 2, "label out of range: 99999999999"},
      {"1\n" + std::string(kMaxLineLength + 1, '1'), 2, "line longer than 1048576 characters"},
      {std::string(kMaxLineLength, ' ') + "\n1", 0, ""},  // at the limit is fine
  };
  for (const FailCase& c : cases) {
    Dump dump;
    DumpError error;
    bool ok = Read(c.text, &dump, &error);
    EXPECT_EQ(ok, c.message.empty()) << c.text.substr(0, 40);
    EXPECT_EQ(error.line, c.line) << c.text.substr(0, 40);
    EXPECT_EQ(error.message, c.message) << c.text.substr(0, 40);
  }
}

// Serves a few bytes, then fails as a disk read does.
class FailingBuf : public std::streambuf {
 public:
  explicit FailingBuf(std::string data) : data_(std::move(data)) {
    // The get area points into data_ itself, so the string must not change or move while the
    // buffer is in use.
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 protected:
  int_type underflow() override {
    // Reached only once the bytes given to setg are used up. errno is set before the throw because
    // the expected message carries the system's text for EIO.
    errno = EIO;
    throw std::ios_base::failure("read failed");
  }

 private:
  std::string data_;
};

TEST(DumpReaderTest, ReadErrorIsReportedNotTakenForTheEnd) {
  FailingBuf buf("1, 2\r\n3, 4");
  std::istream in(&buf);
  Dump dump;
  DumpError error;
  EXPECT_FALSE(ReadDump(in, kMaxBlockLength, &dump, &error));
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.message, "read error: Input/output error");
}

}  // namespace
}  // namespace tapewright
