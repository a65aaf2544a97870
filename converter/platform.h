// What the converter asks of the operating system. Each platform has one
// file implementing this; nothing else in the converter knows which it is on.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tapewright {

// The dump's path: the text after the program's name, trimmed of spaces.
// None when the program was started with no argument at all.
std::optional<std::string> CommandLineText(int argc, char** argv);

// The absolute long form of an existing path; empty when nothing is there.
std::string LongPathOf(const std::string& path);

bool IsDirectorySeparator(char c);

// The name in the system's 8-bit character set, one byte per character, with
// "?" for characters it lacks.
std::string ToEightBitName(std::string_view name);

// Paths in this program are UTF-8 text.
std::filesystem::path PathOf(const std::string& text);

// Opens a file for writing that must not exist yet; sets errno when it fails.
std::FILE* CreateNewFile(const std::filesystem::path& path);

// Makes what was written to `file` durable before it is renamed into place.
bool SyncFile(std::FILE* file);

// Puts `from` in the place of `to` in one step, replacing any file there.
bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* reason);

}  // namespace tapewright
