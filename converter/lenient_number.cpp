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

bool ReadRadixLiteral(Cursor& cur, int radix, std::int32_t* value) {
  std::int64_t v = 0;
  for (int d; (d = DigitValue(cur.Peek(), radix)) >= 0; cur.Next()) {
    v = v * radix + d;
    if (v > INT32_MAX) return false;
  }
  *value = static_cast<std::int32_t>(v);
  return true;
}

// Exponents beyond this make any non-zero mantissa overflow or vanish, so
// saturating here changes no result.
constexpr long kExponentCap = 10'000'000;

}  // namespace

bool ReadLenientNumber(std::string_view text, std::int32_t* value) {
  Cursor cur(text);
  *value = 0;
  if (cur.Peek() == '&') {
    cur.Next();
    char kind = cur.Peek();
    if (kind == 'H' || kind == 'h' || kind == 'O' || kind == 'o') {
      cur.Next();
      return ReadRadixLiteral(cur, kind == 'H' || kind == 'h' ? 16 : 8, value);
    }
    return true;
  }

  bool negative = false;
  if (cur.Peek() == '+' || cur.Peek() == '-') {
    negative = cur.Peek() == '-';
    cur.Next();
  }
  // Significant digits without leading zeros; the value is digits * 10^exponent.
  std::string digits;
  long exponent = 0;
  bool any_digit = false;
  for (; IsDigit(cur.Peek()); cur.Next()) {
    any_digit = true;
    if (!digits.empty() || cur.Peek() != '0') digits += cur.Peek();
  }
  if (cur.Peek() == '.') {
    cur.Next();
    for (; IsDigit(cur.Peek()); cur.Next()) {
      any_digit = true;
      if (!digits.empty() || cur.Peek() != '0') digits += cur.Peek();
      --exponent;
    }
  }
  if (!any_digit) return true;
  char e = cur.Peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    cur.Next();
    bool exp_negative = false;
    if (cur.Peek() == '+' || cur.Peek() == '-') {
      exp_negative = cur.Peek() == '-';
      cur.Next();
    }
    long written = 0;
    for (; IsDigit(cur.Peek()); cur.Next())
      if (written < kExponentCap) written = written * 10 + (cur.Peek() - '0');
    exponent += exp_negative ? -written : written;
  }
  if (digits.empty()) return true;

  long integer_digits = static_cast<long>(digits.size()) + exponent;
  if (integer_digits > 10) return false;  // at least 10^10, beyond any 32-bit value
  std::int64_t magnitude = 0;
  for (long i = 0; i < integer_digits; ++i)
    magnitude = magnitude * 10 + (i < static_cast<long>(digits.size()) ? digits[i] - '0' : 0);

  // Round half to even on the digits after the point.
  long first_fraction = integer_digits < 0 ? -1 : integer_digits;
  if (first_fraction >= 0 && first_fraction < static_cast<long>(digits.size())) {
    char r = digits[first_fraction];
    bool beyond_half = digits.find_first_not_of('0', first_fraction + 1) != std::string::npos;
    if (r > '5' || (r == '5' && (beyond_half || magnitude % 2 == 1))) ++magnitude;
  }

  std::int64_t v = negative ? -magnitude : magnitude;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace tapewright
