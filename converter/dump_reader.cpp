#include "dump_reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "lenient_number.h"
#include "spaces.h"

namespace tapewright {
namespace {

// Long fields (a megabyte of digits) are cut so the message stays one line.
std::string Shown(std::string_view field) {
  constexpr std::size_t kShown = 40;
  return field.size() <= kShown ? std::string(field) : std::string(field.substr(0, kShown)) + "...";
}

// Lines end at CR LF, a lone CR or a lone LF; the end of the dump is known
// before a read, never from a read that fails.
class LineSource {
 public:
  explicit LineSource(std::istream& in) : buf_(in.rdbuf()) {}

  bool AtEnd(DumpError* error) {
    if (failed_) return true;
    int c = Peek(error);
    return c == std::char_traits<char>::eof();
  }

  bool ReadLine(std::string* line, DumpError* error) {
    line->clear();
    ++line_number_;
    for (;;) {
      int c = Bump(error);
      if (failed_) return false;
      if (c == std::char_traits<char>::eof() || c == '\n') return true;
      if (c == '\r') {
        if (Peek(error) == '\n') Bump(error);
        return !failed_;
      }
      if (line->size() == kMaxLineLength) {
        Fail(error, "line longer than " + std::to_string(kMaxLineLength) + " characters");
        return false;
      }
      line->push_back(static_cast<char>(c));
    }
  }

  long line_number() const { return line_number_; }
  bool failed() const { return failed_; }

 private:
  // A stream buffer reports a failing read(2) by throwing; the stream's own
  // per-character methods would hide that as a plain end of file.
  int Peek(DumpError* error) {
    return Guarded(error, [this] { return buf_->sgetc(); });
  }
  int Bump(DumpError* error) {
    return Guarded(error, [this] { return buf_->sbumpc(); });
  }

  template <typename F>
  int Guarded(DumpError* error, F read) {
    if (buf_ == nullptr) return std::char_traits<char>::eof();
    try {
      errno = 0;
      return read();
    } catch (const std::exception&) {
      Fail(error, std::string("read error: ") + std::strerror(errno ? errno : EIO));
      return std::char_traits<char>::eof();
    }
  }

  void Fail(DumpError* error, std::string message) {
    failed_ = true;
    error->line = line_number_ == 0 ? 1 : line_number_;
    error->message = std::move(message);
  }

  std::streambuf* buf_;
  long line_number_ = 0;
  bool failed_ = false;
};

}  // namespace

bool ReadDump(std::istream& in, std::size_t keep_at_most, Dump* dump, DumpError* error) {
  *dump = Dump();
  LineSource source(in);
  std::string buffer;
  std::string_view line;  // what is left of the current line, inside `buffer`
  // Only compared with -1, so it is wide enough never to overflow.
  std::int64_t track = -1;

  auto fail = [&](std::string message) {
    error->line = source.line_number();
    error->message = std::move(message);
    return false;
  };

  for (;;) {
    if (!source.AtEnd(error)) {
      if (!source.ReadLine(&buffer, error)) return false;
      line = buffer;
      if (TrimmedOfSpaces(line).empty()) continue;
    }
    if (source.failed()) return false;

    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      track = -1;
    } else {
      std::string_view label_text = TrimmedOfSpaces(line.substr(0, colon));
      std::int32_t label;
      if (!ReadLenientNumber(label_text, &label))
        return fail("label out of range: " + Shown(label_text));
      if (track == -1 && dump->LoadAddress == 0) {
        track = label;
        dump->LoadAddress = label;
        dump->load_address_line = source.line_number();
      }
      line = line.substr(colon + 1);
    }

    std::int64_t k = 0;
    do {
      std::string_view field;
      std::size_t comma = line.find(',');
      if (comma != std::string_view::npos) {
        field = TrimmedOfSpaces(line.substr(0, comma + 1));
        line = TrimmedOfSpaces(line.substr(comma + 1));
      } else {
        field = TrimmedOfSpaces(line);
        line = {};
      }
      std::int32_t v;
      if (!ReadLenientNumber(field, &v)) {
        if (!field.empty() && field.back() == ',') field.remove_suffix(1);
        return fail("number out of range: " + Shown(TrimmedOfSpaces(field)));
      }
      if (v > 255) continue;  // values that are no byte are dropped by design
      if (v < 0) return fail("negative value " + std::to_string(v));
      if (dump->L < keep_at_most) {
        dump->D.push_back(static_cast<std::uint8_t>(v));
      } else if (!dump->D.empty()) {
        dump->D = {};
      }
      ++dump->L;
      ++k;
    } while (!source.AtEnd(error) && !TrimmedOfSpaces(line).empty());
    if (source.failed()) return false;

    if (track != -1) track += k;
    if (source.AtEnd(error) && TrimmedOfSpaces(line).empty()) break;
  }
  if (source.failed()) return false;

  if (dump->L == 0) {
    error->line = 0;
    error->message = "no byte values (every value is above 255)";
    return false;
  }
  if (!dump->D.empty()) dump->D.back() = 0xFF;
  return true;
}

}  // namespace tapewright
