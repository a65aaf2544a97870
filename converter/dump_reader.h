// Turns a text dump ("100: 62, 1, 0" lines) into the bytes both outputs carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tapewright {

// Lines longer than this end the run: it keeps a dump that never ends a line
// (a device, a binary file) from taking all memory. A full tape block written
// as "255, " per value needs about a third of it.
constexpr std::size_t kMaxLineLength = 1 << 20;

struct Dump {
  // The collected values with the last one replaced by 0xFF. Left empty when
  // more than `keep_at_most` values were collected: then only L counts.
  std::vector<std::uint8_t> D;
  std::uint64_t L = 0;
  std::int32_t LoadAddress = 0;
  long load_address_line = 0;  // 0 when no label gave the address
};

struct DumpError {
  long line = 0;  // 1-based; 0 when the fault is the dump as a whole
  std::string message;
};

// Reads the whole dump. Values past `keep_at_most` are counted, not kept.
bool ReadDump(std::istream& in, std::size_t keep_at_most, Dump* dump, DumpError* error);

}  // namespace tapewright
