// Replacing an output so that a failure at any point leaves the old file whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tapewright {

// Writes `bytes` to a temporary file beside `name` and renames it over
// `name`. On failure the temporary file is gone and `error` says why.
bool ReplaceFileContents(const std::string& name, std::span<const std::uint8_t> bytes,
                         std::string* error);

}  // namespace tapewright
