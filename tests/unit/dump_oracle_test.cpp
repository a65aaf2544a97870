// A second, independent reading of dumps, written from the reading rules
// alone: the whole text split into lines first, the last line read apart
// from the others, fields split at commas, and numbers through strtold
// instead of exact decimal digits. Generated dumps, also at the limits, must
// give the same bytes, or the same whole message, both ways.
#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "dump_reader.h"

namespace tapewright {
namespace {

struct Outcome {
  bool ok = false;
  std::vector<std::uint8_t> D;
  std::int32_t LoadAddress = 0;
  long line = 0;
  std::string message;  // the whole message of a failure

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.ok ? "ok" : "fail") << " line " << o.line << " '" << o.message << "' LA "
     << o.LoadAddress << " L " << o.D.size() << " D";
  for (std::size_t i = 0; i < o.D.size() && i < 40; ++i) os << ' ' << int(o.D[i]);
  return os;
}

std::string Trim(const std::string& t) {
  std::size_t a = t.find_first_not_of(' ');
  return a == std::string::npos ? "" : t.substr(a, t.find_last_not_of(' ') - a + 1);
}

std::string Shown(const std::string& t) {
  return t.size() > 40 ? t.substr(0, 40) + "..." : t;
}

// The lenient number through the C library; none when it does not fit 32 bits.
std::optional<std::int64_t> OracleNumber(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  if (!s.empty() && s[0] == '&') {
    if (s.size() < 2) return 0;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
    if (kind != 'H' && kind != 'O') return 0;
    const std::string allowed = kind == 'H' ? "0123456789abcdefABCDEF" : "01234567";
    std::string digits = s.substr(2, s.find_first_not_of(allowed, 2) - 2);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 11) return std::nullopt;
    const unsigned long long v =
        digits.empty() ? 0 : std::stoull(digits, nullptr, kind == 'H' ? 16 : 8);
    if (v > 2147483647ull) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  // The longest prefix that is a number: sign, digits, point, digits, and an
  // exponent only when it has digits.
  auto digits_at = [&](std::size_t i) {
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i;
  };
  std::size_t i = s.size() > 0 && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const std::size_t int_end = digits_at(i);
  std::size_t end = int_end;
  bool any = int_end > i;
  if (end < s.size() && s[end] == '.') {
    const std::size_t frac_end = digits_at(end + 1);
    any = any || frac_end > end + 1;
    end = frac_end;
  }
  if (!any) return 0;
  std::string literal = s.substr(0, end);
  if (end < s.size() && std::strchr("EeDd", s[end]) != nullptr) {
    std::size_t e = end + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    const std::size_t exp_end = digits_at(e);
    if (exp_end > e) (literal += 'E') += s.substr(end + 1, exp_end - end - 1);
  }
  const long double v = std::strtold(literal.c_str(), nullptr);
  if (!std::isfinite(v) || std::fabs(v) > 3e9L) return std::nullopt;
  std::fesetround(FE_TONEAREST);
  const long double r = std::nearbyintl(v);  // ties to even
  if (r < -2147483648.0L || r > 2147483647.0L) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

struct Line {
  std::string text;
  long number;
};

// The dump as a list of lines, cut at CR LF, CR or LF; a line end at the very
// end of the text opens no further line.
std::vector<Line> LinesOf(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<Line> lines;
  std::string current;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    open = true;
    if (c != '\r' && c != '\n') {
      current += c;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back({current, static_cast<long>(lines.size()) + 1});
    current.clear();
    open = false;
  }
  if (open) lines.push_back({current, static_cast<long>(lines.size()) + 1});
  return lines;
}

// Reads the dump as two kinds of line: every line but the last is one pass,
// its label cut off and its values split at the commas; the last line, read
// when the dump is already at its end, gives one value per pass, and each
// pass looks for a label again.
class Oracle {
 public:
  Outcome Read(const std::string& text) {
    std::vector<Line> lines = LinesOf(text);
    if (lines.empty()) lines.push_back({"", 0});  // an empty dump: one value 0
    for (std::size_t i = 0; i < lines.size(); ++i) {
      line_ = lines[i].number;
      if (lines[i].text.size() > kMaxLineLength)
        return Fail("line longer than " + std::to_string(kMaxLineLength) + " characters"), out_;
      const bool last = i + 1 == lines.size();
      if (!last && Trim(lines[i].text).empty()) continue;
      if (!(last ? LastLine(lines[i].text) : OtherLine(lines[i].text))) return out_;
    }
    if (values_.empty()) {
      line_ = 0;
      return Fail("no byte values (every value is above 255)"), out_;
    }
    values_.back() = 0xFF;
    out_.ok = true;
    out_.D = values_;
    out_.LoadAddress = address_;
    return out_;
  }

 private:
  // Cuts a label off `text`, if it has one.
  bool Label(std::string* text) {
    const std::size_t colon = text->find(':');
    if (colon == std::string::npos) {
      labelled_ = false;
      return true;
    }
    const std::string label = Trim(text->substr(0, colon));
    const auto v = OracleNumber(label);
    if (!v) return Fail("label out of range: " + Shown(label));
    if (!labelled_ && address_ == 0) address_ = static_cast<std::int32_t>(*v);
    labelled_ = true;
    *text = text->substr(colon + 1);
    return true;
  }

  bool Value(const std::string& field) {
    const std::string t = Trim(field);
    const auto v = OracleNumber(t);
    if (!v) return Fail("number out of range: " + Shown(t));
    if (*v > 255) return true;
    if (*v < 0) return Fail("negative value " + std::to_string(*v));
    if (values_.size() == 65535) return Fail("more than 65535 values do not fit a tape block");
    values_.push_back(static_cast<std::uint8_t>(*v));
    return true;
  }

  bool OtherLine(std::string text) {
    if (!Label(&text)) return false;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
      fields.push_back(text.substr(from, comma - from));
    fields.push_back(text.substr(from));
    // Blank text after the last comma is no field.
    if (fields.size() > 1 && Trim(fields.back()).empty()) fields.pop_back();
    for (const std::string& f : fields)
      if (!Value(f)) return false;
    return true;
  }

  // Passes over a megabyte-long last line would copy it at every value, so
  // it is cut into comma-separated pieces up front and each pass takes the
  // next one; a pass that meets a colon takes the label from the pieces.
  bool LastLine(const std::string& line) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      pieces.push_back(line.substr(from, comma - from));
    pieces.push_back(line.substr(from));
    std::size_t next = 0, with_colon = 0;
    do {
      // What is left of the line is pieces[next..] joined by commas; only
      // the first colon there matters, and the label runs up to it.
      if (with_colon < next) with_colon = next;
      while (with_colon < pieces.size() && pieces[with_colon].find(':') == std::string::npos)
        ++with_colon;
      if (with_colon < pieces.size()) {
        std::string labelled;
        for (std::size_t i = next; i <= with_colon; ++i)
          (labelled += i > next ? "," : "") += pieces[i];
        if (!Label(&labelled)) return false;
        pieces[with_colon].erase(0, pieces[with_colon].find(':') + 1);
        next = with_colon;
      } else {
        labelled_ = false;
      }
      if (!Value(pieces[next])) return false;
      ++next;
      // The rest is blank when no piece is left or only one blank piece.
    } while (next < pieces.size() && !(next + 1 == pieces.size() && Trim(pieces[next]).empty()));
    return true;
  }

  bool Fail(std::string message) {
    out_ = Outcome();
    out_.line = line_;
    out_.message = std::move(message);
    return false;
  }

  Outcome out_;
  std::vector<std::uint8_t> values_;
  std::int32_t address_ = 0;
  bool labelled_ = false;
  long line_ = 0;
};

Outcome ProductRead(const std::string& text) {
  std::istringstream in(text);
  Dump dump;
  Failure failure;
  Outcome out;
  out.ok = ReadDump(in, &dump, &failure);
  if (!out.ok) {
    out.line = failure.line;
    out.message = failure.message;
    return out;
  }
  out.D = dump.D;
  out.LoadAddress = dump.LoadAddress;
  return out;
}

class DumpGenerator {
 public:
  explicit DumpGenerator(unsigned seed) : rng_(seed) {}

  std::string Next() {
    std::string text = Pick(0, 20) == 0 ? "\xEF\xBB\xBF" : "";
    const int lines = Pick(0, 7);
    for (int i = 0; i < lines; ++i) {
      text += Line();
      if (i + 1 < lines || Pick(0, 3) > 0) text += One({"\r\n", "\r", "\n", "\r\n", "\n"});
    }
    return text;
  }

 private:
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

void ExpectSame(const std::string& what, const std::string& dump, int* failures) {
  const Outcome product = ProductRead(dump), oracle = Oracle().Read(dump);
  if (product == oracle) return;
  ++*failures;
  ADD_FAILURE() << what << ": " << ::testing::PrintToString(dump.substr(0, 200))
                << (dump.size() > 200 ? "..." : "") << "\n  product: " << product
                << "\n  oracle:  " << oracle;
}

TEST(DumpOracleTest, GeneratedDumpsReadTheSameBothWays) {
  DumpGenerator generator(20261222);
  int failures = 0;
  for (int i = 0; i < 10000 && failures < 5; ++i)
    ExpectSame("dump " + std::to_string(i), generator.Next(), &failures);
}

// Dumps at the limits: around 65535 values in every line shape, and lines
// around the longest allowed, first, in the middle or last.
TEST(DumpOracleTest, DumpsAtTheLimitsReadTheSameBothWays) {
  std::mt19937 rng(6553);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int failures = 0;
  for (int i = 0; i < 24 && failures < 3; ++i) {
    const int target = 65533 + pick(0, 4);
    const int per_line = std::array{1, 16, 5000, 1 << 30}[pick(0, 3)];
    std::string dump = pick(0, 1) ? "32768: " : "";
    for (int n = 0, on_line = 0; n < target;) {
      const int kind = pick(0, 20);
      if (kind == 0) {
        dump += "300";  // skipped: does not count
      } else if (kind == 1) {
        dump += std::to_string(pick(0, 9)) + ":" + std::to_string(pick(0, 255));  // a colon
        ++n;
      } else {
        dump += std::to_string(pick(0, 255));
        ++n;
      }
      if (++on_line == per_line) {
        dump += std::array{"\r\n", "\n", "\r"}[pick(0, 2)];
        on_line = 0;
      } else if (n < target) {
        dump += ", ";
      }
    }
    dump += std::array{"", "\r\n", "\r\n\r\n", ",", "   "}[pick(0, 4)];
    ExpectSame("dump at the value limit " + std::to_string(i), dump, &failures);
  }
  for (std::size_t length : {kMaxLineLength - 1, kMaxLineLength, kMaxLineLength + 1}) {
    std::string line;
    while (line.size() + 4 <= length) line += "12, ";
    line.resize(length, ' ');
    ExpectSame("long first line", line + "\r\n5\r\n", &failures);
    ExpectSame("long middle line", "1\r\n" + line + "\n2\n", &failures);
    ExpectSame("long last line", "1: 2\r\n" + line, &failures);
  }
}

// Dumps of mostly 16-bit values, which the reader skips: every kind of
// field that the quick scan of plain digits must leave to the general
// reading stands among them, at every place in a line.
TEST(DumpOracleTest, DumpsOfWordValuesReadTheSameBothWays) {
  std::mt19937 rng(1000);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // clang-format off
  const std::array rare = {"0300", "0255", "00", "2 55", "25 6", "255", "256", "299", "199",
                           "1000000000", "999999999", "9999999999", "99999 99999", "", " ",
                           "\t", "1000 ", "  1000", "1e3", "-1000", "7:1000",
                           "12345678901234567890", "65535x"};
  // clang-format on
  int failures = 0;
  for (int i = 0; i < 3000 && failures < 5; ++i) {
    std::string dump = pick(0, 1) ? "49152: " : "";
    const int lines = pick(1, 4);
    for (int l = 0; l < lines; ++l) {
      const int fields = pick(1, 60);
      for (int f = 0; f < fields; ++f) {
        if (f > 0) (dump += ',').append(pick(0, 8) == 0 ? pick(0, 3) : 1, ' ');
        dump += pick(0, 30) == 0
                    ? std::string(rare[pick(0, rare.size() - 1)])
                    : std::to_string(pick(0, 3) == 0 ? pick(256, 999) : pick(1000, 999999));
      }
      if (pick(0, 6) == 0) dump += std::array{",", " ", ", ", "  "}[pick(0, 3)];
      if (l + 1 < lines || pick(0, 1)) dump += std::array{"\r\n", "\n", "\r"}[pick(0, 2)];
    }
    if (pick(0, 1)) dump += "\r\n";
    ExpectSame("dump of word values " + std::to_string(i), dump, &failures);
  }
}

}  // namespace
}  // namespace tapewright
