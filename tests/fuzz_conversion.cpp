// libFuzzer target: arbitrary bytes through the whole conversion, in memory.
// Either the reader refuses them with a message, or the result keeps every
// promise the tape image makes.
#include <cstdlib>
#include <sstream>

#include "dump_reader.h"
#include "tape_image.h"

using namespace tapewright;

// Aborts in builds with NDEBUG too, where assert would vanish; libFuzzer records the abort as a
// crash and keeps the input.
#define CHECK(condition) \
  if (!(condition)) std::abort()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Dump dump;
  DumpError error;
  if (!ReadDump(in, kMaxBlockLength, &dump, &error)) {
    CHECK(!error.message.empty());
    CHECK(error.line >= 0);
    return 0;
  }
  CHECK(dump.L >= 1);
  TapeHeader h;
  // Called before the length is looked at, so that the refusal of an oversized dump is itself
  // checked.
  HeaderFault fault = FillTapeHeader(dump.L, dump.LoadAddress, "FUZZ", &h);
  if (dump.L > kMaxBlockLength) {
    CHECK(dump.D.empty());
    CHECK(fault == HeaderFault::kTooLong);
    return 0;
  }
  CHECK(dump.D.size() == dump.L);
  CHECK(dump.D.back() == 0xFF);
  if (fault == HeaderFault::kAddressOutOfRange) {
    // With the range check after the fault tests, this proves the address fault occurs exactly
    // outside -255 to 65535.
    CHECK(dump.LoadAddress < -255 || dump.LoadAddress > 65535);
    return 0;
  }
  CHECK(fault == HeaderFault::kNone);
  CHECK(dump.LoadAddress >= -255 && dump.LoadAddress <= 65535);
  const unsigned L = static_cast<unsigned>(dump.L);
  CHECK(h[0] == 19 && h[1] == 0 && h[2] == 0x00 && h[3] == 0x03);
  // Low byte first: a length of 300 is stored as 44, then 1.
  CHECK(h[21] + 256u * h[22] == L);
  CHECK(h[14] + 256u * h[15] == (L >= 2 ? L - 2 : 255u));
  // The conversion to unsigned wraps negative addresses, so -255 gives 1.
  CHECK(h[16] == (static_cast<unsigned>(dump.LoadAddress) & 255u));
  std::uint8_t x = 0;
  for (int i = 2; i < 20; ++i) x ^= h[i];
  CHECK(h[20] == x);
  CHECK(h[23] == 0xFF);
  std::vector<std::uint8_t> image = TapeImage(h, dump.D);
  CHECK(image.size() == 23 + L);
  // The closing 0xFF is left out here because h[23] already holds one: 24 header bytes and L - 1
  // values make 23 + L. With L = 1 the compared range is empty.
  CHECK(std::equal(dump.D.begin(), dump.D.end() - 1, image.begin() + 24));
  return 0;
}
