// The 24 bytes that open a tape image: a header block announcing one code
// block, and the start of that data block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dump_reader.h"
#include "failure.h"

namespace tapewright {

using TapeHeader = std::array<std::uint8_t, 24>;
using TapeName = std::array<std::uint8_t, 10>;

// The name field: at most eight characters of the base name (a name of nine
// or more is cut to eight), one byte each, padded with spaces. A Latin-1
// letter written as its base letter and an accent counts as one. A
// character the 8-bit character set lacks, and each byte of malformed UTF-8,
// is "?".
TapeName MakeTapeName(std::string_view BaseName);

// Fills the whole header before anything is written, so a fault leaves the
// old outputs alone. D holds at most kMaxValues bytes, as ReadDump makes it,
// so only the load address can fail to fit.
bool FillTapeHeader(const Dump& dump, std::string_view BaseName, TapeHeader* header,
                    Failure* failure);

// The file: the header, then D without its last byte. That byte (always
// 0xFF) would lie outside every block, and readers reject such a tape.
std::vector<std::uint8_t> TapeImage(const TapeHeader& header, std::span<const std::uint8_t> D);

// The data block loads only when its check byte, the dump's second-to-last
// value, is the exclusive-or of the block's flag 0xFF and the data bytes
// before it. The byte it needs; none when D is too short to hold one.
std::optional<std::uint8_t> NeededCheckByte(std::span<const std::uint8_t> D);

}  // namespace tapewright
