/*
 * Checks how a memory dump and a file name become the bytes of a tape image. A Dump goes through
 * FillTapeHeader, which either fills a 24-byte TapeHeader or reports a Failure, and TapeImage then
 * joins that header to the dump's data. MakeTapeName and NeededCheckByte are tested on their own,
 * the first for its conversion of UTF-8 to a fixed ten-byte Latin-1 field. Two-byte numbers in the
 * header are expected low byte first.
 */
#include "tape_image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tapewright {
namespace {

std::vector<std::uint8_t> Bytes(const TapeHeader& h) {
  return {h.begin(), h.end()};
}

Dump DumpOf(std::size_t L, std::int32_t LoadAddress) {
  Dump dump;
  dump.D.assign(L, 7);
  dump.LoadAddress = LoadAddress;
  dump.load_address_line = 3;
  return dump;
}

TEST(TapeImageTest, WorkedExample) {
  TapeHeader h;
  Failure failure;
  ASSERT_TRUE(FillTapeHeader(DumpOf(5, 100), "LEVEL1", &h, &failure));
  // Bytes 0-1 give the header block's length, 19, which covers bytes 2-20. Then come the name at
  // 4-13, L - 2 = 3 at 14-15 and the address 100 = 0x64 at 16-17. The check byte at 20 is the
  // exclusive or of bytes 2-19, here 0x83. Bytes 21-22 hold L = 5, and 0xFF at 23 is the data
  // block's flag.
  const std::vector<std::uint8_t> expected = {0x13, 0x00, 0x00, 0x03, 'L',  'E',  'V',  'E',
                                              'L',  '1',  ' ',  ' ',  ' ',  ' ',  0x03, 0x00,
                                              0x64, 0x00, 0x00, 0x80, 0x83, 0x05, 0x00, 0xFF};
  EXPECT_EQ(Bytes(h), expected);

  const std::vector<std::uint8_t> D = {1, 2, 3, 4, 0xFF};
  std::vector<std::uint8_t> image = TapeImage(h, D);
  // The dump's last byte is left out, so 24 + 5 - 1 = 28. The flag and the four bytes kept make up
  // the announced block length of 5. An assertion, since the iterators below need at least 24
  // bytes.
  ASSERT_EQ(image.size(), 23u + D.size());
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 24, image.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(TapeImageTest, HeaderCheckByteIsTheXorOfTheHeaderBlock) {
  TapeHeader h;
  Failure failure;
  ASSERT_TRUE(FillTapeHeader(DumpOf(300, 40000), "tiles_extra", &h, &failure));
  std::uint8_t x = 0;
  // Byte 20, the check byte itself, is included, so a correct header cancels to zero.
  for (int i = 2; i <= 20; ++i) x ^= h[i];
  EXPECT_EQ(x, 0);
}

// A base name in UTF-8 and the field expected from it in Latin-1: at most eight characters, padded
// with spaces to ten bytes.
struct NameCase {
  const char* base;
  const char* field;
};

TEST(TapeImageTest, TapeNameTakesAtMostEightCharacters) {
  // Some literals are split because a hex escape takes in all hex digits after it: "\xFF" followed
  // directly by "b" would be read as one escape. In the long row of accented letters, each pair is
  // joined before the cut to eight, so the ninth letter, "x", is what drops out.
  const NameCase cases[] = {
      {"LEVEL1", "LEVEL1    "},
      {"tiles_extra", "tiles_ex  "},
      {"ABCDEFGHI", "ABCDEFGH  "},
      {"ABCDEFGH", "ABCDEFGH  "},
      {"", "          "},
      {"Caf\xC3\xA9", "Caf\xE9      "},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??        "},
      // nine two-byte characters: the cut counts characters, not bytes
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9  "},
      {"a\xFF"
       "b",
       "a?b       "},
      // malformed UTF-8: one "?" per byte of the bad sequence, never a NUL
      {"a\xC0\x80"
       "b",
       "a??b      "},                            // overlong NUL
      {"\xC1\x81", "??        "},                // overlong "A"
      {"\xE0\x80\xAF", "???       "},            // overlong "/"
      {"\xED\xA0\x80x", "???x      "},           // a high surrogate
      {"\xED\xB0\x80x", "???x      "},           // a low surrogate
      {"\xF4\x90\x80\x80", "????      "},        // past U+10FFFF
      {"\xF5\x80\x80\x80", "????      "},        // a lead byte past it
      {"\x80\xBFz", "??z       "},               // stray continuations
      {"\xE2\x82z", "??z       "},               // cut short, then more
      {"z\xF0\x9F\x98", "z???      "},           // cut short at the end
      {"\xF0\x9F\x98\x80!", "?!        "},       // a valid emoji is one
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF        "},  // top of Latin-1
      // letters and accents apart, as macOS writes names, are one letter
      {"cafe\xCC\x81", "caf\xE9      "},
      {"A\xCC\x80"
       "E\xCC\x81"
       "I\xCC\x82"
       "N\xCC\x83"
       "u\xCC\x88"
       "a\xCC\x8A"
       "c\xCC\xA7"
       "y\xCC\x88"
       "x",
       "\xC0\xC9\xCE\xD1\xFC\xE5\xE7\xFF  "},
      {"e\xCC\x81\xCC\x81", "\xE9?        "},  // one accent only
      {"x\xCC\x81", "x?        "},             // no such letter in Latin-1
      {"\xCC\x81"
       "e",
       "?e        "},  // an accent before any letter
  };
  for (const NameCase& c : cases) {
    TapeName name = MakeTapeName(c.base);
    // Comparing whole strings also checks the padding and would show up a NUL in the field.
    EXPECT_EQ(std::string(name.begin(), name.end()), c.field) << ::testing::PrintToString(c.base);
  }
}

// Every Latin-1 letter that Unicode decomposes, as macOS stores it: its base
// letter, then its combining mark. Each must take the one byte of the letter.
TEST(TapeImageTest, EveryDecomposedLatin1LetterIsOneByte) {
  const struct {
    std::uint8_t letter;
    char base;
    char16_t mark;
  } cases[] = {
      {0xC0, 'A', 0x300}, {0xC1, 'A', 0x301}, {0xC2, 'A', 0x302}, {0xC3, 'A', 0x303},
      {0xC4, 'A', 0x308}, {0xC5, 'A', 0x30A}, {0xC7, 'C', 0x327}, {0xC8, 'E', 0x300},
      {0xC9, 'E', 0x301}, {0xCA, 'E', 0x302}, {0xCB, 'E', 0x308}, {0xCC, 'I', 0x300},
      {0xCD, 'I', 0x301}, {0xCE, 'I', 0x302}, {0xCF, 'I', 0x308}, {0xD1, 'N', 0x303},
      {0xD2, 'O', 0x300}, {0xD3, 'O', 0x301}, {0xD4, 'O', 0x302}, {0xD5, 'O', 0x303},
      {0xD6, 'O', 0x308}, {0xD9, 'U', 0x300}, {0xDA, 'U', 0x301}, {0xDB, 'U', 0x302},
      {0xDC, 'U', 0x308}, {0xDD, 'Y', 0x301}, {0xE0, 'a', 0x300}, {0xE1, 'a', 0x301},
      {0xE2, 'a', 0x302}, {0xE3, 'a', 0x303}, {0xE4, 'a', 0x308}, {0xE5, 'a', 0x30A},
      {0xE7, 'c', 0x327}, {0xE8, 'e', 0x300}, {0xE9, 'e', 0x301}, {0xEA, 'e', 0x302},
      {0xEB, 'e', 0x308}, {0xEC, 'i', 0x300}, {0xED, 'i', 0x301}, {0xEE, 'i', 0x302},
      {0xEF, 'i', 0x308}, {0xF1, 'n', 0x303}, {0xF2, 'o', 0x300}, {0xF3, 'o', 0x301},
      {0xF4, 'o', 0x302}, {0xF5, 'o', 0x303}, {0xF6, 'o', 0x308}, {0xF9, 'u', 0x300},
      {0xFA, 'u', 0x301}, {0xFB, 'u', 0x302}, {0xFC, 'u', 0x308}, {0xFD, 'y', 0x301},
      {0xFF, 'y', 0x308},
  };
  // U+0301, for example, becomes 0xCC 0x81. The "z" behind the mark shows that joining the pair
  // swallows nothing further.
  for (const auto& c : cases) {
    // The marks lie below U+0800: two bytes of UTF-8.
    const std::string name = {c.base, static_cast<char>(0xC0 | c.mark >> 6),
                              static_cast<char>(0x80 | (c.mark & 0x3F)), 'z'};
    const TapeName field = MakeTapeName(name);
    // The braces matter: with parentheses the letter would be taken as a repeat count for 'z'.
    const std::string expected = std::string{static_cast<char>(c.letter), 'z'} + "        ";
    EXPECT_EQ(std::string(field.begin(), field.end()), expected)
        << c.base << " U+0" << std::hex << int(c.mark);
  }
}

TEST(TapeImageTest, OneByteDump) {
  TapeHeader h;
  Failure failure;
  // With L = 1, L - 2 is -1, which is expected as 0xFF 0x00 and not as 0xFF 0xFF.
  ASSERT_TRUE(FillTapeHeader(DumpOf(1, 0), "", &h, &failure));
  EXPECT_EQ(h[14], 0xFF);
  EXPECT_EQ(h[15], 0x00);
  EXPECT_EQ(h[16], 0x00);
  EXPECT_EQ(h[17], 0x00);
  EXPECT_EQ(h[21], 0x01);
  EXPECT_EQ(h[22], 0x00);
  const std::uint8_t D[] = {0xFF};
  // The single byte is the last one and is left out, so the header stands alone.
  EXPECT_EQ(TapeImage(h, D).size(), 24u);
}

// An empty fault means the header must be filled and the three byte pairs hold; otherwise the
// pairs are unused and the failure's line and message are compared.
struct FieldCase {
  std::size_t L;
  std::int32_t LoadAddress;
  long fault_line;
  const char* fault;
  std::uint8_t announced[2], address[2], block[2];
};

TEST(TapeImageTest, SixteenBitFieldsAndTheirLimits) {
  // Addresses from -255 to -1 are accepted with a high byte of zero: -255 gives 0x01 0x00, while
  // -256 is refused. At the top, L = 65535 announces 65533 = 0xFFFD.
  const FieldCase cases[] = {
      {65535, 0, 0, "", {0xFD, 0xFF}, {0x00, 0x00}, {0xFF, 0xFF}},
      {10, 65535, 0, "", {0x08, 0x00}, {0xFF, 0xFF}, {0x0A, 0x00}},
      {10, 65536, 3, "load address 65536 out of range", {}, {}, {}},
      {10, -1, 0, "", {0x08, 0x00}, {0xFF, 0x00}, {0x0A, 0x00}},
      {10, -255, 0, "", {0x08, 0x00}, {0x01, 0x00}, {0x0A, 0x00}},
      {10, -256, 3, "load address -256 out of range", {}, {}, {}},
  };
  for (const FieldCase& c : cases) {
    TapeHeader h;
    Failure failure;
    const bool ok = FillTapeHeader(DumpOf(c.L, c.LoadAddress), "X", &h, &failure);
    EXPECT_EQ(ok, *c.fault == '\0') << c.L << " " << c.LoadAddress;
    if (!ok) {
      EXPECT_EQ(failure.line, c.fault_line);
      EXPECT_EQ(failure.message, c.fault);
      continue;
    }
    EXPECT_EQ(h[14], c.announced[0]);
    EXPECT_EQ(h[15], c.announced[1]);
    EXPECT_EQ(h[16], c.address[0]) << c.LoadAddress;
    EXPECT_EQ(h[17], c.address[1]) << c.LoadAddress;
    EXPECT_EQ(h[21], c.block[0]);
    EXPECT_EQ(h[22], c.block[1]);
    EXPECT_EQ(h[18], 0x00);
    EXPECT_EQ(h[19], 0x80);
  }
}

TEST(TapeImageTest, NeededCheckByteIsTheFlagAndTheDataExclusiveOr) {
  // The dump's last two bytes take no part: for the last row, 0xFF ^ 0x3E ^ 0x01 ^ 0xC9 = 0x09.
  // The byte before the last is where the check byte belongs, so a one-byte dump yields no value.
  const struct {
    std::vector<std::uint8_t> D;
    std::optional<std::uint8_t> needed;
  } cases[] = {
      {{0xFF}, std::nullopt},  // no room for a check byte
      {{0x00, 0xFF}, 0xFF},    // no data: the flag alone
      {{1, 2, 3, 0xFF, 0xFF}, 0xFF},
      {{1, 2, 3, 4, 0xFF}, 0xFF},
      {{0x3E, 0x01, 0xC9, 0x00, 0xFF}, 0x09},
  };
  for (const auto& c : cases) EXPECT_EQ(NeededCheckByte(c.D), c.needed);
}

}  // namespace
}  // namespace tapewright
