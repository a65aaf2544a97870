// libFuzzer target: arbitrary bytes through the whole conversion, in memory.
// The input's first line is the dump's base name, the rest its text. Either
// the run refuses them with a one-line message, or the outputs keep every
// promise the tape image makes. The fast reading of plain fields must also
// agree with the general one on every field of the input.
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "conversion_run.h"
#include "lenient_number.h"
#include "spaces.h"
#include "tape_image.h"

using namespace tapewright;

#define CHECK(condition) \
  if (!(condition)) std::abort()

namespace {

void CheckPlainReading(std::string_view text) {
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string_view::npos) comma = text.size();
    // As the reader sees a field: followed by its comma or a line end.
    const std::string_view field = text.substr(from, comma - from);
    const std::string terminated(field);  // its NUL ends the scan, as a line end does
    std::int32_t plain, lenient;
    if (ScanPlainNumber(terminated.c_str(), &plain) == terminated.c_str() + field.size() &&
        plain != kNotPlain) {
      const std::string with_comma = std::string(field) + ',';
      CHECK(ReadLenientNumber(TrimmedOfSpaces(with_comma), &lenient));
      CHECK(plain == kAboveByte ? lenient > 255 : lenient == plain);
    }
    from = comma + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string BaseName(newline == std::string_view::npos ? std::string_view()
                                                               : input.substr(0, newline));
  const std::string_view text =
      newline == std::string_view::npos ? input : input.substr(newline + 1);
  CheckPlainReading(text);

  std::istringstream in{std::string(text)};
  Outputs outputs;
  Failure failure;
  if (!ConvertText(in, BaseName, &outputs, &failure)) {
    CHECK(!failure.message.empty());
    CHECK(failure.line >= 0);
    const std::string shown = OnOneLine(Located(BaseName + ".txt", failure));
    CHECK(shown.find_first_of("\r\n") == std::string::npos);
    return 0;
  }
  const std::vector<std::uint8_t>& D = outputs.raw;
  const std::vector<std::uint8_t>& image = outputs.tape;
  const std::size_t L = D.size();
  CHECK(L >= 1 && L <= kMaxValues);
  CHECK(D.back() == 0xFF);
  CHECK(image.size() == 23 + L);
  const std::uint8_t* h = image.data();
  CHECK(h[0] == 19 && h[1] == 0 && h[2] == 0x00 && h[3] == 0x03);
  // Each byte of the name field is a character, "?" or padding; a NUL comes
  // only from a NUL in the name.
  CHECK(h[12] == ' ' && h[13] == ' ');
  if (BaseName.find('\0') == std::string::npos)
    for (int i = 4; i < 14; ++i) CHECK(h[i] != 0);
  CHECK(h[21] + 256u * h[22] == L);
  CHECK(h[14] + 256u * h[15] == (L >= 2 ? L - 2 : 255u));
  CHECK(h[18] == 0x00 && h[19] == 0x80);
  std::uint8_t x = 0;
  for (int i = 2; i < 21; ++i) x ^= h[i];
  CHECK(x == 0);
  CHECK(h[23] == 0xFF);
  CHECK(std::equal(D.begin(), D.end() - 1, image.begin() + 24));
  // The warning is there exactly when the data block's check fails.
  std::uint8_t block = 0;
  for (std::size_t i = 23; i < image.size(); ++i) block ^= image[i];
  CHECK(outputs.warning.empty() == (L >= 2 && block == 0));
  CHECK(outputs.warning.find('\n') == std::string::npos);
  return 0;
}
