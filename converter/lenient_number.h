// The forgiving way dumps write numbers: "12,", " 1 2", "&HFF", "2.5E1".
#pragma once

#include <cstdint>
#include <string_view>

namespace tapewright {

// Reads the number at the start of `text`, ignoring spaces, tabs and line
// feeds anywhere, stopping at the first character that cannot continue it,
// and rounds it half to even. Text with no number reads as 0. Returns false
// when the value does not fit a signed 32-bit integer.
bool ReadLenientNumber(std::string_view text, std::int32_t* value);

}  // namespace tapewright
