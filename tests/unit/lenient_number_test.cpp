/*
 * Checks the two readers of a number field. ReadLenientNumber takes any text, with unreadable text
 * giving 0, and fails only where the rounded value does not fit 32 bits. ScanPlainNumber settles
 * plain digits and spaces alone, and the last test compares its answers with those of
 * ReadLenientNumber.
 */
#include "lenient_number.h"

#include <gtest/gtest.h>

#include <string>

namespace tapewright {
namespace {

struct NumberCase {
  const char* text;
  std::int32_t value;
};

TEST(LenientNumberTest, ReadsWhatDumpsWrite) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.5000001 is past the half
  // and gives 3. Blanks inside a number vanish, so " 1 2" is 12.
  const NumberCase cases[] = {
      {"", 0},
      {"12", 12},
      {"12,", 12},
      {" 1 2", 12},
      {"1\t2\n3", 123},
      {"abc", 0},
      {"12abc", 12},
      {"+7", 7},
      {"-", 0},
      {".", 0},
      {"-0", 0},
      {"0042", 42},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"0.5", 0},
      {"1.5", 2},
      {"2.51", 3},
      {"2.5000001", 3},
      {"2.4999", 2},
      {".5", 0},
      {".51", 1},
      {"1 . 5", 2},
      {"-0.5", 0},
      {"1E2", 100},
      {"1e2", 100},
      {"1.5D1", 15},
      {"1d+1", 10},
      {"25E-1", 2},
      {"35E-1", 4},
      {"1E", 1},
      {"1E+", 1},
      {"E5", 0},
      {"0E999999999999", 0},
      {"1E-99999999", 0},
      {"&HFF", 255},
      {"&hff", 255},
      {"&HFFFF", 65535},
      {"&H7FFFFFFF", 2147483647},
      {"&O17", 15},
      {"&o777", 511},
      {"&O8", 0},
      {"&H", 0},
      {"&X1", 0},
      {"& H 1 0", 16},
      {"&HFFG", 255},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483646.5", 2147483646},
  };
  for (const NumberCase& c : cases) {
    // No case expects -99, so a value left unwritten shows up as a mismatch.
    std::int32_t v = -99;
    EXPECT_TRUE(ReadLenientNumber(c.text, &v)) << c.text;
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
}

TEST(LenientNumberTest, RejectsWhatDoesNotFit32Bits) {
  for (const char* text :
       {"2147483648", "-2147483649", "99999999999", "1E10", "&H80000000", "&HFFFFFFFF",
        "&O40000000000", "2147483647.5", "1E999999999", "-2147483648.6"}) {
    std::int32_t v;
    EXPECT_FALSE(ReadLenientNumber(text, &v)) << text;
  }
}

// The fast path for digits and spaces must agree with the general reader,
// and hand it every field it cannot settle. The field is followed by a NUL,
// as the last line of a dump is.
bool ScannedWhole(std::string_view text, std::int32_t* value) {
  // The scan takes only a pointer, so the copy must live until both the returned position and the
  // text's end are compared. Stopping at the NUL is not enough: the value must also differ from
  // kNotPlain.
  const std::string terminated(text);
  return ScanPlainNumber(terminated.c_str(), value) == terminated.c_str() + text.size() &&
         *value != kNotPlain;
}

TEST(LenientNumberTest, PlainFieldsReadAsTheGeneralReaderReadsThem) {
  const struct {
    const char* text;
    bool plain;
    std::int32_t value;
  } cases[] = {
      {"", true, 0},
      {"7", true, 7},
      {"255", true, 255},
      {" 012 ", true, 12},
      {"00000000000000000042", true, 42},  // zeros are not significant
      {"1 2", true, 12},
      {"0 195", true, 195},  // a leading zero is not significant when spaced either
      {"1000", true, kAboveByte},
      {"999999999", true, kAboveByte},
      {"12345678", true, kAboveByte},
      {"1 000 000", true, kAboveByte},
      {"1000000000", false, 0},  // ten digits: may not fit
      {"9999999999", false, 0},
      {"-1", false, 0},
      {"2.5", false, 0},
      {"&HFF", false, 0},
      {"1\t2", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t plain = -99, general = -99;
    EXPECT_EQ(ScannedWhole(c.text, &plain), c.plain) << '"' << c.text << '"';
    if (!c.plain) continue;
    EXPECT_EQ(plain, c.value) << '"' << c.text << '"';
    ASSERT_TRUE(ReadLenientNumber(c.text, &general));
    // kAboveByte stands for a whole range, so the general reader need only give something above
    // 255; smaller values must match exactly.
    EXPECT_EQ(plain == kAboveByte ? general > 255 : general == plain, true) << c.text;
  }
}

}  // namespace
}  // namespace tapewright
