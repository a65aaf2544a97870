// Reading UTF-8 names strictly, so that a malformed one can never smuggle a
// NUL or another character into the tape name or onto the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tapewright {

// Stands for one byte that is no part of a well-formed character.
constexpr char32_t kInvalidByte = 0xFFFFFFFF;

// The length in bytes of the well-formed character that starts at `text[at]`,
// with the character in `c`; 0 when that byte starts none. An overlong form,
// a surrogate, a code point past U+10FFFF, a stray continuation byte and a
// cut-short sequence are no characters.
std::size_t CharacterAt(std::string_view text, std::size_t at, char32_t* c);

// The characters of `text`, each byte that starts none given as kInvalidByte.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace tapewright
