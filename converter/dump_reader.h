// Turns a text dump ("100: 62, 1, 0" lines) into the bytes both outputs carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

#include "failure.h"

namespace tapewright {

// Lines longer than this end the run: it keeps a dump that never ends a line
// (a device, a binary file) from taking all memory. A full tape block written
// as "255, " per value needs about a third of it.
constexpr std::size_t kMaxLineLength = 1 << 20;

// A tape block's length field is 16 bits wide, so reading stops at the first
// value past this many; an endless dump then ends in bounded time.
constexpr std::size_t kMaxValues = 65535;

struct Dump {
  std::vector<std::uint8_t> D;  // the collected values, the last replaced by 0xFF
  std::int32_t LoadAddress = 0;
  long load_address_line = 0;  // 0 when no label gave the address
};

// Reads the whole dump; false with `failure` filled when it cannot be read.
bool ReadDump(std::istream& in, Dump* dump, Failure* failure);

}  // namespace tapewright
