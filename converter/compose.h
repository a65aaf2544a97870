// Letters written as a base letter and a combining accent, as macOS stores
// names ("cafe" and U+0301), made one character again.
#pragma once

#include <string>

namespace tapewright {

// `text` with every Latin-1 letter that stands as its base letter and one
// combining accent composed, so that it takes one byte of the tape name as
// the composed letter does. Other characters are left as they are.
std::u32string ComposeLatin1Letters(const std::u32string& text);

}  // namespace tapewright
