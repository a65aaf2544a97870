/*
 * Checks ReadDump against hand-written dumps: tables of texts go through Read, and the bytes and
 * load address, or the fault's line and message, are compared with expected ones. Values builds
 * dumps that reach the size limits, and CrAtTheBlockEnd lays a line end across two blocks.
 * Expected bytes end in 0xFF, which takes the place of the last value read. The last test reads
 * from a stream that throws partway, to tell a failed read from the end.
 */
#include "dump_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

namespace tapewright {
namespace {

bool Read(const std::string& text, Dump* dump, Failure* error) {
  std::istringstream in(text);
  return ReadDump(in, dump, error);
}

// `count` values of `value`, `per_line` to a line (0: all on one line), with
// nothing after the last.
std::string Values(int count, const std::string& value, int per_line,
                   const std::string& line_end = "\r\n") {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // The separator stands before each value but the first, so the caller chooses how the text
    // ends. With 16 to a line, 65536 values fill exactly 4096 lines.
    if (i > 0) text += per_line > 0 && i % per_line == 0 ? line_end : ", ";
    text += value;
  }
  return text;
}

// A first line whose CR is the last byte of the reader's first block, so
// that its LF comes only with the next.
std::string CrAtTheBlockEnd() {
  // 131067 spaces and the 4 characters of "5, 6" make 131071 bytes, so the CR is byte 131072 and
  // the LF opens the next block. Taken as a line end of its own, that LF would add an empty last
  // line and keep the 6.
  return std::string((1 << 17) - 1 - 4, ' ') + "5, 6\r\n";
}

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<std::uint8_t> D;
  std::int32_t LoadAddress;
};

TEST(DumpReaderTest, CollectsBytesAndLoadAddress) {
  // In "address 0 yields to a later label" the 100 follows label 0 directly and is passed over;
  // the unlabelled 7 ends that run of labels, so 200 is taken. The last value, 40, gives way to
  // the 0xFF.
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
      {"byte-order mark skipped",
       "\xEF\xBB\xBF"
       "32768: 1, 2\r\n\r\n",
       {1, 2, 0xFF},
       32768},
      {"byte-order mark alone", "\xEF\xBB\xBF", {0xFF}, 0},
      {"byte-order mark only at the start",
       "1\r\n\xEF\xBB\xBF"
       "2: 3\r\n",
       {1, 0xFF},
       0},
      {"last line labels twice", "0: 1\r\n2\r\n0: 3, 9: 4", {1, 2, 3, 0xFF}, 0},
      {"a label on the last line runs to its first colon", "2\r\n1, 5: 4", {2, 0xFF}, 1},
      {"CR LF split across two blocks", CrAtTheBlockEnd(), {5, 0xFF}, 0},
  };
  for (const ReadCase& c : cases) {
    Dump dump;
    Failure error;
    ASSERT_TRUE(Read(c.text, &dump, &error)) << c.name << ": " << error.message;
    EXPECT_EQ(dump.D, c.D) << c.name;
    EXPECT_EQ(dump.LoadAddress, c.LoadAddress) << c.name;
  }
}

// Long lines must read like short ones: wherever the line ends fall, the
// values are the same, and the last one is lost to the 0xFF only when the
// dump does not end in an empty line.
TEST(DumpReaderTest, EveryLineShapeGivesTheSameValues) {
  const struct {
    const char* name;
    std::string text;
    // The expected size of D, the 0xFF counted. 65534 sevens and an empty last line give 65535:
    // the empty line reads as one more value, and the 0xFF lands on that.
    std::size_t L;
  } cases[] = {
      {"16 to a line", Values(65535, "7", 16) + "\r\n", 65535},
      {"one line, then an empty line", Values(65534, "7", 0) + "\r\n\r\n", 65535},
      {"one last line", Values(65535, "7", 0), 65535},
      {"one last line with spaces after it", Values(65535, "7", 0) + std::string(5000, ' '), 65535},
      {"one per line, lone CRs", Values(60000, "7", 1, "\r"), 60000},
      {"one per line, LFs", Values(60000, "7", 1, "\n") + "\n", 60000},
  };
  for (const auto& c : cases) {
    Dump dump;
    Failure error;
    ASSERT_TRUE(Read(c.text, &dump, &error)) << c.name << ": " << error.message;
    EXPECT_EQ(dump.D.size(), c.L) << c.name;
    // Index L - 2 is the value right before the closing 0xFF.
    EXPECT_EQ(dump.D[c.L - 2], 7) << c.name;
    EXPECT_EQ(dump.D.back(), 0xFF) << c.name;
  }
}

struct FailCase {
  std::string text;
  long line;
  std::string message;
};

TEST(DumpReaderTest, ReportsFaultsWithTheirLine) {
  // A line of kMaxLineLength characters is read and one more is refused. After 65535 ones, "1000,
  // 2" fails at the 2, since the 1000 is skipped and takes no room.
  const FailCase cases[] = {
      {"300\r\n", 0, "no byte values (every value is above 255)"},
      {"1000, 256\r\n\r\n300", 0, "no byte values (every value is above 255)"},
      {"9: -1, 2\r\n", 1, "negative value -1"},
      {"1\r\n-3", 2, "negative value -3"},
      {"1\r\n2\r\n99999999999, 1\r\n", 3, "number out of range: 99999999999"},
      {"1\r\n99999999999: 1\r\n", 2, "label out of range: 99999999999"},
      {"1\n" + std::string(kMaxLineLength + 1, '1'), 2, "line longer than 1048576 characters"},
      {"1\n" + std::string(kMaxLineLength + 1, ' ') + "\r\n", 2,
       "line longer than 1048576 characters"},
      {std::string(kMaxLineLength, ' ') + "\n1", 0, ""},  // at the limit is fine
      {std::string(kMaxLineLength, ' ') + "\r\n1", 0, ""},
      {Values(65536, "1", 16) + "\r\n", 4096, "more than 65535 values do not fit a tape block"},
      {Values(65535, "1", 0) + ", 1000, 2", 1, "more than 65535 values do not fit a tape block"},
      {Values(65535, "1", 16) + ", 300\r\n", 0, ""},  // skipped values do not count
      {"1, 2\r\n3, 99999999999999, 4\r\n", 2, "number out of range: 99999999999999"},
      {CrAtTheBlockEnd() + "-1\r\n", 2, "negative value -1"},
      {"1, 0000000000003000000000", 1, "number out of range: 0000000000003000000000"},
      {"7, 12 345 678 901\r\n", 1, "number out of range: 12 345 678 901"},
      {"1, " + std::string(60, '9') + ",", 1,
       "number out of range: " + std::string(40, '9') + "..."},
  };
  for (const FailCase& c : cases) {
    Dump dump;
    Failure error;
    bool ok = Read(c.text, &dump, &error);
    EXPECT_EQ(ok, c.message.empty()) << c.text.substr(0, 40);
    if (!ok) {
      EXPECT_EQ(error.line, c.line) << c.text.substr(0, 40);
    }
    // Compared for successful reads too, which must leave the message empty.
    EXPECT_EQ(error.message, c.message) << c.text.substr(0, 40);
  }
}

// Serves a few bytes, then fails as a disk read does.
class FailingBuf : public std::streambuf {
 public:
  // The get area points into data_, the buffer's own string, so data_ must not change while the
  // stream reads.
  explicit FailingBuf(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 protected:
  // Called once the served bytes are used up. errno is set before the throw because the expected
  // message carries the text of EIO.
  int_type underflow() override {
    errno = EIO;
    throw std::ios_base::failure("read failed");
  }

 private:
  std::string data_;
};

// The dump is read in blocks, so the fault is reported at the line where
// reading stood when a block could not be read.
TEST(DumpReaderTest, ReadErrorIsReportedNotTakenForTheEnd) {
  // 200000 bytes are more than one block of 131072 and less than two, so the first block arrives
  // whole and the second fails.
  std::string lines;
  while (lines.size() < 200000) lines += "300\r\n";
  FailingBuf buf(lines + "1");
  std::istream in(&buf);
  Dump dump;
  Failure error;
  EXPECT_FALSE(ReadDump(in, &dump, &error));
  EXPECT_EQ(error.line, (1 << 17) / 5 + 1);
  EXPECT_EQ(error.message, "read error: Input/output error");
}

}  // namespace
}  // namespace tapewright
