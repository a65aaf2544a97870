#include "dump_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "lenient_number.h"
#include "spaces.h"

namespace tapewright {
namespace {

// Long fields (a megabyte of digits) are cut so the message stays short.
std::string Shown(std::string_view field) {
  constexpr std::size_t kShown = 40;
  return field.size() <= kShown ? std::string(field) : std::string(field.substr(0, kShown)) + "...";
}

bool IsBlank(std::string_view t) {
  return t.find_first_not_of(' ') == std::string_view::npos;
}

// Finds one byte value in a growing buffer without ever searching the same
// bytes twice, so that finding every line end is linear whatever the lines
// are like (a dump of lone CRs searches for LF only once per block).
class ByteFinder {
 public:
  explicit ByteFinder(char c) : c_(c) {}

  // The offset of the first `c` in [from, end), or end; `from` never goes back.
  std::size_t Find(const char* data, std::size_t from, std::size_t end) {
    if (from <= hit_ && hit_ < checked_) return hit_;
    std::size_t start = hit_ == checked_ && from <= checked_ ? checked_ : from;
    const void* p = start < end ? std::memchr(data + start, c_, end - start) : nullptr;
    if (p == nullptr) {
      hit_ = checked_ = end;
      return end;
    }
    hit_ = static_cast<std::size_t>(static_cast<const char*>(p) - data);
    checked_ = hit_ + 1;
    return hit_;
  }

  // The buffer's bytes moved `by` towards its start.
  void Shift(std::size_t by) {
    hit_ = hit_ >= by ? hit_ - by : 0;
    checked_ = checked_ >= by ? checked_ - by : hit_;
  }

 private:
  char c_;
  std::size_t hit_ = 0;      // where `c_` was found, when below `checked_`
  std::size_t checked_ = 0;  // bytes before this were searched from the last start
};

// The dump, read in large blocks into one buffer and cut into lines in place.
// Lines end at CR LF, a lone CR or a lone LF. The end of the dump is known
// as soon as a line has been taken, never from a read that fails: the last
// line is read by a rule of its own (see DumpReader), so AtEnd must hold the
// moment it is handed out, whether or not it ends in a line end. Hence the
// next block is read before a line that ends a block is handed out, and a
// CR that ends a block waits for the next to see if an LF joins it: a dump
// cut into blocks reads as it would whole.
class DumpText {
 public:
  explicit DumpText(std::istream& in) : source_(in.rdbuf()), data_(new char[kCapacity + kPadding]) {
    std::memset(data_.get(), 0, kPadding);
  }

  // Reads the first block and passes a UTF-8 byte-order mark, which editors
  // on Windows put before the text.
  bool Start(Failure* failure) {
    if (!Fill(failure)) return false;
    if (end_ >= 3 && std::memcmp(data_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = line_start_ = 3;
    return true;
  }

  bool AtEnd() const { return pos_ == end_ && eof_; }

  // The next line, valid until the next call; false on a read error or a
  // line too long.
  bool NextLine(std::string_view* line, Failure* failure) {
    ++line_number_;
    line_start_ = pos_;
    std::size_t stop;
    for (;;) {
      stop = std::min(cr_.Find(data_.get(), pos_, end_), lf_.Find(data_.get(), pos_, end_));
      if (stop - line_start_ > kMaxLineLength) {
        return Fail(failure, "line longer than " + std::to_string(kMaxLineLength) + " characters");
      }
      if (stop < end_ || eof_) break;
      pos_ = end_;  // no line end before here
      if (!Fill(failure)) return false;
    }
    const std::size_t length = stop - line_start_;
    pos_ = stop;
    if (pos_ < end_) {
      const bool cr = data_[pos_] == '\r';
      ++pos_;
      if (cr && pos_ == end_ && !Fill(failure)) return false;
      if (cr && pos_ < end_ && data_[pos_] == '\n') ++pos_;
    }
    if (pos_ == end_ && !eof_ && !Fill(failure)) return false;
    *line = std::string_view(data_.get() + line_start_, length);
    return true;
  }

  long line_number() const { return line_number_; }

  // The first ':' of `line`, which is what is left of the current line, or
  // its end. The last line is searched again before each of its values, and
  // most dumps have no label past their first lines: the search keeps where
  // it got to, so each byte is searched once, not once a value.
  const char* ColonIn(std::string_view line) {
    const char* line_end = line.data() + line.size();
    if (line.empty()) return line_end;
    const std::size_t from = static_cast<std::size_t>(line.data() - data_.get());
    const std::size_t at = colon_.Find(data_.get(), from, end_);
    return at < from + line.size() ? data_.get() + at : line_end;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 17;
  // The longest line, its line end, and a whole block after it.
  static constexpr std::size_t kCapacity = kMaxLineLength + 2 + kBlock;
  // A NUL after the data ends the last line's field scan, as a line end
  // ends every other line's.
  static constexpr std::size_t kPadding = 1;

  // Keeps the current line, moving it to the buffer's start, and reads one
  // block after it. A short block is the end of the dump.
  bool Fill(Failure* failure) {
    if (line_start_ > 0) {
      std::memmove(data_.get(), data_.get() + line_start_, end_ - line_start_);
      end_ -= line_start_;
      pos_ -= line_start_;
      cr_.Shift(line_start_);
      lf_.Shift(line_start_);
      colon_.Shift(line_start_);
      line_start_ = 0;
    }
    const std::size_t wanted = std::min(kBlock, kCapacity - end_);
    std::streamsize got = 0;
    try {
      // A stream buffer reports a failing read(2) by throwing; the stream's
      // own methods would hide that as a plain end of file.
      errno = 0;
      got = source_ == nullptr ? 0 : source_->sgetn(data_.get() + end_, wanted);
    } catch (const std::exception&) {
      return Fail(failure, std::string("read error: ") + std::strerror(errno ? errno : EIO));
    }
    end_ += static_cast<std::size_t>(got);
    std::memset(data_.get() + end_, 0, kPadding);
    if (static_cast<std::size_t>(got) < wanted) eof_ = true;
    return true;
  }

  bool Fail(Failure* failure, std::string message) {
    failure->line = line_number_ == 0 ? 1 : line_number_;
    failure->message = std::move(message);
    return false;
  }

  std::streambuf* source_;
  std::unique_ptr<char[]> data_;
  std::size_t line_start_ = 0, pos_ = 0, end_ = 0;
  bool eof_ = false;
  long line_number_ = 0;
  ByteFinder cr_{'\r'}, lf_{'\n'}, colon_{':'};
};

// The rule of the dump: each line gives a label, when it has a colon, then
// its values, one for each field between commas. A blank line gives
// nothing, unless it is the last. The last line is read by a rule of its
// own, since the dump is already at its end when it is read: before each of
// its values a label is looked for again in what is left of it, and it
// gives at least one value (an empty last line gives a 0). So a colon later
// in the last line starts a new label there: the last line "1: 2, 3: 4"
// gives the values 2 and 4, 3 being a label (and, as a label right after a
// label, not the load address), and D is 02 FF. Followed by an empty line it
// is an ordinary line, "3: 4" reads as 3 up to its colon, and the empty last
// line gives a 0: D is 02 03 FF.
class DumpReader {
 public:
  DumpReader(std::istream& in, Dump* dump, Failure* failure)
      : text_(in), dump_(dump), failure_(failure) {}

  bool Read() {
    if (!text_.Start(failure_)) return false;
    while (!text_.AtEnd()) {
      if (!text_.NextLine(&line_, failure_)) return false;
      if (IsBlank(line_)) continue;
      if (text_.AtEnd()) break;
      if (!ReadLine()) return false;
    }
    return ReadLastLine() && Finish();
  }

 private:
  bool ReadLine() {
    if (!ReadLabel()) return false;
    const char* p = line_.data();
    const char* const end = p + line_.size();
    do {
      if (!ReadField(&p, end)) return false;
    } while (p != end);
    return true;
  }

  bool ReadLastLine() {
    do {
      if (!ReadLabel()) return false;
      const char* p = line_.data();
      const char* const end = p + line_.size();
      if (!ReadField(&p, end)) return false;
      line_ = std::string_view(p, static_cast<std::size_t>(end - p));
    } while (!line_.empty());
    return true;
  }

  // The steps of the two loops above are inlined into them, and what they
  // do on a failure kept out of them: reading spends its time there.

  // The label before the first colon of what is left of the line, which
  // then keeps only the text after it.
  [[gnu::always_inline]] bool ReadLabel() {
    const char* const colon = text_.ColonIn(line_);
    if (colon == line_.data() + line_.size()) {
      after_label_ = false;
      return true;
    }
    return ReadLabelBefore(colon);
  }

  // Every label must fit 32 bits, though only one gives the load address:
  // the first, or while that is 0, the next whose line comes after a line
  // without a label.
  bool ReadLabelBefore(const char* colon) {
    const char* const line_end = line_.data() + line_.size();
    const std::string_view label_text =
        TrimmedOfSpaces(line_.substr(0, static_cast<std::size_t>(colon - line_.data())));
    std::int32_t label;
    if (!ReadLenientNumber(label_text, &label))
      return Fail("label out of range: " + Shown(label_text));
    if (!after_label_ && dump_->LoadAddress == 0) {
      dump_->LoadAddress = label;
      dump_->load_address_line = text_.line_number();
    }
    after_label_ = true;
    line_ = std::string_view(colon + 1, static_cast<std::size_t>(line_end - colon - 1));
    return true;
  }

  // The field from `*p` up to the next comma or `end`, and the spaces after
  // that comma.
  [[gnu::always_inline]] bool ReadField(const char** p, const char* end) {
    std::int32_t v;
    const char* const stop = ScanPlainNumber(*p, &v);
    const char* comma;
    if ((*stop == ',' || stop == end) && v != kNotPlain) {
      comma = stop;
    } else {
      const void* c = std::memchr(stop, ',', static_cast<std::size_t>(end - stop));
      comma = c ? static_cast<const char*>(c) : end;
      const std::string_view field =
          TrimmedOfSpaces(std::string_view(*p, static_cast<std::size_t>(comma - *p)));
      if (!ReadLenientNumber(field, &v)) return Fail("number out of range: " + Shown(field));
    }
    if (comma == end) {
      *p = end;
    } else {
      *p = comma + 1;
      while (**p == ' ') ++*p;  // the line end after the text stops this
    }
    return Collect(v);
  }

  // Values that are no byte are dropped by design; a negative one, or one
  // more than a tape block holds, ends the reading.
  [[gnu::always_inline]] bool Collect(std::int32_t v) {
    if (v > 255) return true;
    if (v < 0 || dump_->D.size() == kMaxValues) return Refuse(v);
    dump_->D.push_back(static_cast<std::uint8_t>(v));
    return true;
  }

  bool Refuse(std::int32_t v) {
    if (v < 0) return Fail("negative value " + std::to_string(v));
    return Fail("more than " + std::to_string(kMaxValues) + " values do not fit a tape block");
  }

  bool Finish() {
    if (dump_->D.empty()) {
      failure_->line = 0;
      failure_->message = "no byte values (every value is above 255)";
      return false;
    }
    dump_->D.back() = 0xFF;
    return true;
  }

  bool Fail(std::string message) {
    failure_->line = text_.line_number();
    failure_->message = std::move(message);
    return false;
  }

  DumpText text_;
  Dump* dump_;
  Failure* failure_;
  // What is left of the current line, inside the buffer: the byte after it
  // is never a digit or a space, which the field scan relies on.
  static constexpr char kNoText[1] = {};
  std::string_view line_{kNoText, 0};
  // Whether the last label looked for, on a line that is not blank, was found.
  bool after_label_ = false;
};

}  // namespace

bool ReadDump(std::istream& in, Dump* dump, Failure* failure) {
  *dump = Dump();
  return DumpReader(in, dump, failure).Read();
}

}  // namespace tapewright
