// A second, independent reading of dumps, written from the reading rules
// alone: the whole text in memory instead of a stream, and numbers through
// strtold instead of exact decimal digits. Thousands of generated dumps must
// read the same way through both.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <regex>
#include <sstream>

#include "dump_reader.h"
#include "tape_image.h"

namespace tapewright {
namespace {

// Both readers reduce their result to this form, and the defaulted comparison covers every field,
// so a right fault on the wrong line still counts as a difference.
struct Outcome {
  bool ok = false;
  std::vector<std::uint8_t> D;
  std::int32_t LoadAddress = 0;
  // Stays 0 on success and for a fault of the whole dump, such as one without values.
  long line = 0;
  std::string fault;  // the message up to its first ':' ("negative value -1" whole)

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.ok ? "ok" : "fail") << " line " << o.line << " '" << o.fault << "' LA " << o.LoadAddress
     << " D";
  // Bytes go through int so that they print as numbers, not characters.
  for (int b : o.D) os << ' ' << b;
  return os;
}

// Strips spaces only: a line holding just a tab is not blank and yields the value 0.
std::string Trim(const std::string& t) {
  std::size_t a = t.find_first_not_of(' ');
  return a == std::string::npos ? "" : t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// The lenient number; none when it does not fit 32 bits.
std::optional<std::int64_t> OracleNumber(const std::string& text) {
  std::string s;
  // Blanks inside a number vanish, so "1 2" reads as 12 and "1\t5" as 15.
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  if (!s.empty() && s[0] == '&') {
    if (s.size() < 2) return 0;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
    if (kind != 'H' && kind != 'O') return 0;
    const std::string allowed = kind == 'H' ? "0123456789abcdefABCDEF" : "01234567";
    std::string digits = s.substr(2, s.find_first_not_of(allowed, 2) - 2);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Leading zeros are gone by now, and 11 digits fit 64 bits in either base, so stoull below
    // cannot throw for range.
    if (digits.size() > 11) return std::nullopt;
    const unsigned long long v =
        digits.empty() ? 0 : std::stoull(digits, nullptr, kind == 'H' ? 16 : 8);
    if (v > 2147483647ull) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  // Takes the longest numeric start and ignores the rest: "12abc" gives 12 and "1E+" gives 1, as
  // an exponent needs digits. Text with no such start, like "-" or an empty field, reads as 0.
  static const std::regex number(R"(^[+-]?(\d+\.?\d*|\.\d+)([EeDd][+-]?\d+)?)");
  std::smatch m;
  if (!std::regex_search(s, m, number)) return 0;
  std::string literal = m.str(0);
  for (char& c : literal)
    if (c == 'D' || c == 'd') c = 'E';
  const long double v = std::strtold(literal.c_str(), nullptr);
  // Coarse bound that also catches infinity from huge exponents; the exact 32-bit check has to
  // wait until after rounding.
  if (!std::isfinite(v) || std::fabs(v) > 3e9L) return std::nullopt;
  std::fesetround(FE_TONEAREST);
  // 2.5 gives 2, 3.5 gives 4 and 255.5 gives 256, which the caller then skips; -0.5 gives 0 and so
  // is not a negative value.
  const long double r = std::nearbyintl(v);  // ties to even
  if (r < -2147483648.0L || r > 2147483647.0L) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

Outcome OracleRead(const std::string& text) {
  Outcome out;
  std::size_t pos = 0;
  long line_no = 0;
  std::string line;
  std::int64_t track = -1;
  std::vector<std::uint8_t> values;
  auto at_end = [&] { return pos >= text.size(); };
  auto read_line = [&] {
    ++line_no;
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      line = text.substr(pos);
      pos = text.size();
      return;
    }
    line = text.substr(pos, end - pos);
    pos = end + 1;
    // A CR and LF pair is one line end, but "\r\r\n" is two, with an empty line between them.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  };
  auto fail = [&](long at, std::string fault) {
    out.LoadAddress = 0;  // only a result has one
    out.line = at;
    out.fault = std::move(fault);
    return out;
  };

  // A pass normally consumes one line, but on the last line the inner loop stops after each value,
  // so the rest of that line goes through here again. For "1, 2\n" the first pass stores 1 and
  // leaves "2"; the second finds nothing to read, stores 2 and ends.
  for (;;) {
    // Skips blank lines, except that one ending the text is kept and read as the value 0. Empty
    // text gives a single 0 in the same way.
    while (!at_end()) {
      read_line();
      if (!Trim(line).empty()) break;
    }
    // Since leftovers of the last line come back here, a later colon can become a label there:
    // "9:1,12:5" yields 1 and 5 at the end of the text, but 1 and 12 on an earlier line.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      track = -1;
    } else {
      const auto label = OracleNumber(Trim(line.substr(0, colon)));
      if (!label) return fail(line_no, "label out of range");
      // The address is taken while it is still 0 and no labelled run is going. In "0: 1\n100: 2"
      // the run stands at 1, so 100 is ignored; an unlabelled line between them resets track and
      // lets 100 through.
      if (track == -1 && out.LoadAddress == 0)
        track = out.LoadAddress = static_cast<std::int32_t>(*label);
      line = line.substr(colon + 1);
    }
    std::int64_t k = 0;
    do {
      std::optional<std::int64_t> v;
      const std::size_t comma = line.find(',');
      if (comma != std::string::npos) {
        // The comma may stay in the field, because number parsing stops at it.
        v = OracleNumber(Trim(line.substr(0, comma + 1)));
        line = Trim(line.substr(comma + 1));
      } else {
        v = OracleNumber(Trim(line));
        line.clear();
      }
      if (!v) return fail(line_no, "number out of range");
      // In a do-while, continue goes to the condition below, so a skipped value still moves on to
      // the next field but is not counted in k.
      if (*v > 255) continue;
      if (*v < 0) return fail(line_no, "negative value " + std::to_string(*v));
      values.push_back(static_cast<std::uint8_t>(*v));
      ++k;
    } while (!at_end() && !Trim(line).empty());
    if (track != -1) track += k;
    if (at_end() && Trim(line).empty()) break;
  }
  if (values.empty()) return fail(0, "no byte values (every value is above 255)");
  // The last value is always overwritten, so "1, 2" gives 1, 255. A final blank line supplies a 0
  // to be lost instead of a real value.
  values.back() = 0xFF;
  out.ok = true;
  out.D = std::move(values);
  return out;
}

Outcome ProductRead(const std::string& text) {
  std::istringstream in(text);
  Dump dump;
  DumpError error;
  Outcome out;
  out.ok = ReadDump(in, kMaxBlockLength, &dump, &error);
  if (!out.ok) {
    out.line = error.line;
    // Messages are cut at the colon because the oracle does not reproduce the detail after it;
    // negative values are compared in full.
    out.fault = error.message.rfind("negative value", 0) == 0
                    ? error.message
                    : error.message.substr(0, error.message.find(':'));
    return out;
  }
  out.D = dump.D;
  out.LoadAddress = dump.LoadAddress;
  return out;
}

// Builds dumps from fragments chosen near the reading rules' edges. Each choice draws from one
// shared generator, so adding or removing a draw changes every dump after it.
class DumpGenerator {
 public:
  explicit DumpGenerator(unsigned seed) : rng_(seed) {}

  std::string Next() {
    std::string text;
    const int lines = Pick(0, 7);
    for (int i = 0; i < lines; ++i) {
      text += Line();
      // The last line goes without a line end about a quarter of the time, to reach the separate
      // handling of text that stops mid-line.
      if (i + 1 < lines || Pick(0, 3) > 0) text += One({"\r\n", "\r", "\n", "\r\n", "\n"});
    }
    return text;
  }

 private:
  // The standard leaves this distribution's algorithm to the library, so one seed may give other
  // dumps elsewhere.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string One(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Pick(0, static_cast<int>(choices.size()) - 1));
  }
  std::string Spaces() { return std::string(Pick(0, 2) == 0 ? Pick(1, 3) : 0, ' '); }

  std::string Field() {
    switch (Pick(0, 9)) {
      case 0:
      case 1:
      case 2:
        return std::to_string(Pick(0, 255));
      case 3:
        return One({"256", "300", "1000", "65535", "255", "0", "00042"});
      case 4:
        return One({"2.5", "3.5", "254.5", "255.5", "0.49", "-0.5", "1.51", ".5", "7.", "-.5"});
      case 5:
        return One({"25E-1", "1e2", "1D1", "2.55E2", "1E", "1E+", "5e-1", "0E999", "1E30"});
      case 6:
        return One({"&HFF", "&h7f", "&HFFFF", "&O17", "&o777", "&H", "&X9", "&H80000000",
                    "&HFFFFFFFF", "&H7FFFFFFF"});
      case 7:  // faults end a dump, so they come rarely to let most dumps run on
        if (Pick(0, 2) > 0) return std::to_string(Pick(0, 255));
        // 2147483647 still fits and is merely skipped as above 255, while 2147483648 is a fault.
        return One({"-1", "-300", "99999999999", "2147483647", "-2147483648", "2147483648"});
      case 8:
        return One({"", "abc", "\t", " ", "1 2", "1\t5", "12abc", "+7", "-", "."});
      default:
        return std::to_string(Pick(0, 20));
    }
  }

  std::string Line() {
    switch (Pick(0, 9)) {
      case 0:
        return "";
      case 1:
        return One({"   ", "\t", " \t "});
      default:
        break;
    }
    std::string line;
    if (Pick(0, 2) == 0)
      line +=
          Spaces() +
          One({"100", "0", "&H10", "-5", " 7 ", "x", "", "32768", "70000", "99999999999", "5"}) +
          ":" + Spaces();
    const int fields = Pick(1, 6);
    for (int f = 0; f < fields; ++f) {
      if (f > 0) line += Spaces() + "," + Spaces();
      line += Field();
      if (Pick(0, 12) == 0) (line += ':') += Field();  // a colon among the values
    }
    if (Pick(0, 5) == 0) line += ",";
    return line;
  }

  std::mt19937 rng_;
};

// The fixed seed makes a failing dump number repeatable with the same library, and the loop gives
// up after five differences to keep the output readable.
TEST(DumpOracleTest, GeneratedDumpsReadTheSameBothWays) {
  DumpGenerator generator(20261222);
  int failures = 0;
  for (int i = 0; i < 10000 && failures < 5; ++i) {
    const std::string dump = generator.Next();
    const Outcome product = ProductRead(dump), oracle = OracleRead(dump);
    if (!(product == oracle)) {
      ++failures;
      ADD_FAILURE() << "dump " << i << ": " << ::testing::PrintToString(dump)
                    << "\n  product: " << product << "\n  oracle:  " << oracle;
    }
  }
}

}  // namespace
}  // namespace tapewright
