// Runs of fields whose values are above any byte, passed 64 bytes at a time.
// A dump of 16-bit values is mostly such fields, and taking them one by one
// makes each wait for the one before; bit masks of where the digits, commas
// and spaces lie find every field of a block at once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tapewright {

// Bytes a skip may read past the end of its line.
constexpr std::size_t kSkipReadsAhead = 64;

namespace plain_fields_detail {

// Bit i of each mask is byte i of the 64 from `p`.
struct Block {
  std::uint64_t digits = 0, zeros = 0, commas = 0, spaces = 0;
  std::uint64_t from_3 = 0;  // the digits 3 to 9, which lead a three-digit value above 255
};

inline Block Classified(const char* p) {
  Block b;
#if defined(__SSE2__)
  const __m128i before_0 = _mm_set1_epi8('0' - 1), before_3 = _mm_set1_epi8('3' - 1);
  const __m128i after_9 = _mm_set1_epi8('9' + 1);
  const __m128i zero = _mm_set1_epi8('0'), comma = _mm_set1_epi8(','), space = _mm_set1_epi8(' ');
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i up_to_9 = _mm_cmplt_epi8(v, after_9);
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, before_0), up_to_9);
    const auto bits = [](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    };
    b.digits |= bits(digit) << (16 * i);
    b.from_3 |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, before_3), up_to_9)) << (16 * i);
    b.zeros |= bits(_mm_cmpeq_epi8(v, zero)) << (16 * i);
    b.commas |= bits(_mm_cmpeq_epi8(v, comma)) << (16 * i);
    b.spaces |= bits(_mm_cmpeq_epi8(v, space)) << (16 * i);
  }
#else
  (void)p;
#endif
  return b;
}

// Whether the field of `block` at the bits `field`, ended by the bit `end`
// (its comma, or the line's end), is spaces and then digits right up to
// that end whose value certainly is above a byte and fits 32 bits. Anything
// else, leading zeros included, is for the field-by-field reader to judge.
inline bool AboveByte(const char* base, const Block& block, std::uint64_t field,
                      std::uint64_t end) {
  const std::uint64_t digits = block.digits & field;
  const std::uint64_t first = digits & (~digits + 1);
  // With the digits side by side, end / first is 10 to the power of their
  // number, so that 4 to 9 digits need no counting.
  const bool plain = (digits + first == end) & ((field & ~digits & ~block.spaces) == 0) &
                     ((first & block.zeros) == 0);
  if (!plain) return false;
  if ((first <= end >> 4) & (first >= end >> 9)) return true;
  if (first != end >> 3) return false;
  const char* d = base + std::countr_zero(first);
  return (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0') > 255;
}

// Whether every field of the block ending in it is such a value: only
// digits, spaces and commas; spaces only at the start of a field; and before
// every comma, and the line's end, 4 to 9 digits, the first not a zero, or
// three led by 3 to 9. Bit 0 is the start of a field. Most blocks of a
// 16-bit dump pass whole.
inline bool AllAboveByte(const Block& block, std::uint64_t in_line, std::ptrdiff_t left) {
  const std::uint64_t digits = block.digits & in_line, spaces = block.spaces & in_line;
  const std::uint64_t commas = block.commas & in_line;
  const std::uint64_t ends = commas | (left < 64 ? std::uint64_t{1} << left : 0);
  const std::uint64_t three = digits & (digits << 1) & (digits << 2);
  const std::uint64_t four = three & (digits << 3);
  const std::uint64_t ten = four & (four << 4) & (digits << 8) & (digits << 9);
  const std::uint64_t above = four | (three & (block.from_3 << 2));
  const std::uint64_t starts = digits & ~(digits << 1);
  return ((in_line & ~(digits | spaces | commas)) == 0) & ((ends & 1) == 0) &
         (((ends >> 1) & ~above) == 0) & (ten == 0) & ((starts & block.zeros) == 0) &
         ((spaces & ~(((commas | spaces) << 1) | 1)) == 0);
}

}  // namespace plain_fields_detail

// From the start of a field at `p` (before `end`, the end of its line),
// passes every field that is plain digits above 255, with its comma and the
// spaces after it, as the reader would drop them. Returns where the first
// field it does not vouch for starts (`p` when that is the first), or `end`
// when nothing is left to take. Reads up to kSkipReadsAhead bytes past `end`.
inline const char* SkipFieldsAboveByte(const char* p, const char* end) {
  using namespace plain_fields_detail;
#if !defined(__SSE2__)
  return p;  // the masks need SSE2; the field-by-field reader does it all
#endif
  // Spaces after a comma belong to the next field; when only spaces are
  // left, nothing is left to take.
  const auto field_at = [end](const char* q) {
    while (q < end && *q == ' ') ++q;
    return q;
  };
  const char* base = p;  // always the start of a field
  for (;;) {
    const Block block = Classified(base);
    const std::ptrdiff_t left = end - base;
    const std::uint64_t in_line = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    if (AllAboveByte(block, in_line, left)) {
      if (left < 64) return end;
      if (block.commas != 0) {  // on from the field its last comma starts
        base += 64 - std::countl_zero(block.commas);
        continue;
      }
    }
    std::uint64_t done = 0;  // the bytes from `base` already passed
    // Each comma ends a field: the fields of a block are judged apart from
    // each other, so they overlap in the processor.
    for (std::uint64_t commas = block.commas & in_line & ~done; commas != 0; commas &= commas - 1) {
      const std::uint64_t comma = commas & (~commas + 1);
      if (!AboveByte(base, block, (comma - 1) & ~done, comma))
        return field_at(base + std::countr_zero(~done));
      done = comma | (comma - 1);
    }
    if (left <= 64) {
      const std::uint64_t last = in_line & ~done;  // the line's last field
      if (last == 0 || (left < 64 && AboveByte(base, block, last, std::uint64_t{1} << left)))
        return end;
      return field_at(base + std::countr_zero(~done));
    }
    if (done == 0) return field_at(base);  // a field of 64 bytes or more
    // The field goes on past this block: start the next at it.
    base += done == ~std::uint64_t{0} ? 64 : std::countr_zero(~done);
  }
}

}  // namespace tapewright
