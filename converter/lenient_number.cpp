#include "lenient_number.h"

#include <string>

namespace tapewright {
namespace {

// Walks the text as if the ignored characters were not there.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) { Skip(); }
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void Next() {
    ++pos_;
    Skip();
  }

 private:
  void Skip() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n'))
      ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int DigitValue(char c, int radix) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < radix ? v : -1;
}

// "&H" or "&O" and its digits; anything else after the "&" reads as 0.
bool ReadPrefixed(Cursor& cur, std::int32_t* value) {
  cur.Next();
  const char kind = cur.Peek();
  const int radix = kind == 'H' || kind == 'h' ? 16 : kind == 'O' || kind == 'o' ? 8 : 0;
  if (radix == 0) return true;
  cur.Next();
  std::int64_t v = 0;
  for (int d; (d = DigitValue(cur.Peek(), radix)) >= 0; cur.Next()) {
    v = v * radix + d;
    if (v > INT32_MAX) return false;
  }
  *value = static_cast<std::int32_t>(v);
  return true;
}

// A decimal number as written: its significant digits, without leading
// zeros, times ten to the power `exponent`.
struct Decimal {
  bool negative = false;
  std::string digits;
  long exponent = 0;
};

// The digits before and after the point; false when there are none, and the
// text is no number.
bool ReadMantissa(Cursor& cur, Decimal* number) {
  bool any_digit = false, after_point = false;
  for (;; cur.Next()) {
    const char c = cur.Peek();
    if (c == '.' && !after_point) {
      after_point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    any_digit = true;
    if (!number->digits.empty() || c != '0') number->digits += c;
    if (after_point) --number->exponent;
  }
  return any_digit;
}

// Exponents beyond this make any non-zero mantissa overflow or vanish, so
// saturating here changes no result.
constexpr long kExponentCap = 10'000'000;

// "E" or "D", an optional sign and digits; a letter without digits is an
// exponent of 0.
void ReadExponent(Cursor& cur, Decimal* number) {
  const char e = cur.Peek();
  if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return;
  cur.Next();
  bool negative = false;
  if (cur.Peek() == '+' || cur.Peek() == '-') {
    negative = cur.Peek() == '-';
    cur.Next();
  }
  long written = 0;
  for (; IsDigit(cur.Peek()); cur.Next())
    if (written < kExponentCap) written = written * 10 + (cur.Peek() - '0');
  number->exponent += negative ? -written : written;
}

// The number rounded half to even; false when that does not fit 32 bits.
bool Rounded(const Decimal& number, std::int32_t* value) {
  const std::string& digits = number.digits;
  const long integer_digits = static_cast<long>(digits.size()) + number.exponent;
  if (integer_digits > 10) return false;  // at least 10^10, beyond any 32-bit value
  std::int64_t magnitude = 0;
  for (long i = 0; i < integer_digits; ++i)
    magnitude = magnitude * 10 + (i < static_cast<long>(digits.size()) ? digits[i] - '0' : 0);

  // Only the first digit after the point can round; the rest tell a half
  // from more than a half.
  if (integer_digits >= 0 && integer_digits < static_cast<long>(digits.size())) {
    const char r = digits[integer_digits];
    const bool beyond_half = digits.find_first_not_of('0', integer_digits + 1) != std::string::npos;
    if (r > '5' || (r == '5' && (beyond_half || magnitude % 2 == 1))) ++magnitude;
  }
  const std::int64_t v = number.negative ? -magnitude : magnitude;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

bool ReadLenientNumber(std::string_view text, std::int32_t* value) {
  Cursor cur(text);
  *value = 0;
  if (cur.Peek() == '&') return ReadPrefixed(cur, value);
  Decimal number;
  if (cur.Peek() == '+' || cur.Peek() == '-') {
    number.negative = cur.Peek() == '-';
    cur.Next();
  }
  if (!ReadMantissa(cur, &number)) return true;
  ReadExponent(cur, &number);
  return number.digits.empty() || Rounded(number, value);  // all zeros read as 0
}

}  // namespace tapewright
