// The 24 bytes that open a tape image: a header block announcing one code
// block, and the start of that data block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tapewright {

// A block's length field is 16 bits wide.
constexpr std::uint64_t kMaxBlockLength = 65535;

using TapeHeader = std::array<std::uint8_t, 24>;
using TapeName = std::array<std::uint8_t, 10>;

enum class HeaderFault { kNone, kTooLong, kAddressOutOfRange };

// The name field: at most eight characters of the base name (a name of nine
// or more is cut to eight), one byte each, padded with spaces.
TapeName MakeTapeName(std::string_view BaseName);

// Fills the whole header before anything is written, so a fault leaves the
// old outputs alone.
HeaderFault FillTapeHeader(std::uint64_t L, std::int32_t LoadAddress, std::string_view BaseName,
                           TapeHeader* header);

// The file: the header, then D without its last byte. That byte (always
// 0xFF) would lie outside every block, and readers reject such a tape.
std::vector<std::uint8_t> TapeImage(const TapeHeader& header, std::span<const std::uint8_t> D);

}  // namespace tapewright
