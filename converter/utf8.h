// Reading UTF-8 names strictly, so that a malformed one can never smuggle a
// NUL or another character into the tape name.
#pragma once

#include <string>
#include <string_view>

namespace tapewright {

// Stands for one byte that is no part of a well-formed character.
constexpr char32_t kInvalidByte = 0xFFFFFFFF;

// The characters of `text`. Every byte of an overlong form, a surrogate, a
// code point past U+10FFFF, a stray continuation byte or a cut-short
// sequence gives one kInvalidByte.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace tapewright
