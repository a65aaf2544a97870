/*
 * Checks the bytes produced by FillTapeHeader, MakeTapeName and TapeImage against values worked
 * out by hand. FillTapeHeader either reports a HeaderFault or fills a 24-byte header from a dump's
 * length, load address and name; TapeImage then joins that header to the dump's bytes D. Two-byte
 * numbers are stored low byte first. The last byte of D is not copied, so an image is 23 +
 * D.size() bytes long.
 */
#include "tape_image.h"

#include <gtest/gtest.h>

#include <string>

namespace tapewright {
namespace {

std::vector<std::uint8_t> Bytes(const TapeHeader& h) {
  return {h.begin(), h.end()};
}

TEST(TapeImageTest, WorkedExample) {
  TapeHeader h;
  ASSERT_EQ(FillTapeHeader(5, 100, "LEVEL1", &h), HeaderFault::kNone);
  const std::vector<std::uint8_t> expected = {0x13, 0x00, 0x00, 0x03, 'L',  'E',  'V',  'E',
                                              'L',  '1',  ' ',  ' ',  ' ',  ' ',  0x03, 0x00,
                                              0x64, 0x00, 0x00, 0x80, 0x83, 0x05, 0x00, 0xFF};
  EXPECT_EQ(Bytes(h), expected);

  const std::vector<std::uint8_t> D = {1, 2, 3, 4, 0xFF};
  std::vector<std::uint8_t> image = TapeImage(h, D);
  ASSERT_EQ(image.size(), 23u + D.size());
  // The header takes bytes 0 to 23, so D starts at 24 and its closing 0xFF is left out: 24 + 4 =
  // 28 bytes for a D of 5.
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 24, image.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(TapeImageTest, HeaderCheckByteIsTheXorOfTheHeaderBlock) {
  TapeHeader h;
  ASSERT_EQ(FillTapeHeader(300, 40000, "tiles_extra", &h), HeaderFault::kNone);
  std::uint8_t x = 0;
  // Byte 20 holds the XOR of bytes 2 to 19, so including it must cancel the sum to 0.
  for (int i = 2; i <= 20; ++i) x ^= h[i];
  EXPECT_EQ(x, 0);
}

struct NameCase {
  const char* base;
  const char* field;
};

TEST(TapeImageTest, TapeNameTakesAtMostEightCharacters) {
  // A UTF-8 character becomes one Latin-1 byte, or '?' when it has none or the input byte is
  // invalid; spaces fill the field to ten. The last literal is split because "\xFFb" would read b
  // as a hex digit.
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
  };
  for (const NameCase& c : cases) {
    TapeName name = MakeTapeName(c.base);
    EXPECT_EQ(std::string(name.begin(), name.end()), c.field) << c.base;
  }
}

TEST(TapeImageTest, OneByteDump) {
  TapeHeader h;
  ASSERT_EQ(FillTapeHeader(1, 0, "", &h), HeaderFault::kNone);
  // The announced length is L - 2, here -1: the low byte wraps to 0xFF while the high byte stays
  // 0.
  EXPECT_EQ(h[14], 0xFF);
  EXPECT_EQ(h[15], 0x00);
  EXPECT_EQ(h[16], 0x00);
  EXPECT_EQ(h[17], 0x00);
  EXPECT_EQ(h[21], 0x01);
  EXPECT_EQ(h[22], 0x00);
  const std::uint8_t D[] = {0xFF};
  EXPECT_EQ(TapeImage(h, D).size(), 24u);
}

struct FieldCase {
  std::uint64_t L;
  std::int32_t LoadAddress;
  HeaderFault fault;
  std::uint8_t announced[2], address[2], block[2];
};

TEST(TapeImageTest, SixteenBitFieldsAndTheirLimits) {
  // Both sides of each limit: 65535 - 2 = 0xFFFD is stored as FD FF, and 65536 is refused. A
  // negative address keeps its low byte under a high byte of 0, so -255 gives 01 00.
  const FieldCase cases[] = {
      {65535, 0, HeaderFault::kNone, {0xFD, 0xFF}, {0x00, 0x00}, {0xFF, 0xFF}},
      {65536, 0, HeaderFault::kTooLong, {}, {}, {}},
      {10, 65535, HeaderFault::kNone, {0x08, 0x00}, {0xFF, 0xFF}, {0x0A, 0x00}},
      {10, 65536, HeaderFault::kAddressOutOfRange, {}, {}, {}},
      {10, -1, HeaderFault::kNone, {0x08, 0x00}, {0xFF, 0x00}, {0x0A, 0x00}},
      {10, -255, HeaderFault::kNone, {0x08, 0x00}, {0x01, 0x00}, {0x0A, 0x00}},
      {10, -256, HeaderFault::kAddressOutOfRange, {}, {}, {}},
  };
  for (const FieldCase& c : cases) {
    TapeHeader h;
    ASSERT_EQ(FillTapeHeader(c.L, c.LoadAddress, "X", &h), c.fault) << c.L << " " << c.LoadAddress;
    if (c.fault != HeaderFault::kNone) continue;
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

}  // namespace
}  // namespace tapewright
