// What the converter asks of the operating system. Each platform has one
// file implementing this; nothing else in the converter knows which it is on.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapewright {

// The dump's path: the text after the program's name, trimmed of spaces.
// None when nothing is left: no argument, or spaces only.
std::optional<std::string> CommandLineText(int argc, char** argv);

// The dumps a command line names. On Windows, files dropped on the program
// together arrive as one line of paths, each quoted when it holds a space;
// elsewhere the whole command line is one path.
std::vector<std::string> DumpPathsOf(const std::string& command_line);

// Whether the command line asks for the usage in the platform's own way
// ("/?" on Windows).
bool AsksForUsage(const std::string& command_line);

// Writes the UTF-8 `text` to `stream` and flushes it; false when it cannot
// be written. A Windows console shows bytes in its own code page (437, 850,
// ...), so there the text goes to it as characters; a file or a pipe takes
// the UTF-8 bytes everywhere.
bool WriteText(std::FILE* stream, const std::string& text);

// How a user who has only seen the usage starts the program here: on
// Windows, by dropping a dump on it or naming it in a prompt. Empty elsewhere.
std::string HowToStart();

// A console that holds only this program closes when it ends (a dump dropped
// on the program's icon opens one), taking every message with it: there the
// message is shown in a box as well. Elsewhere nothing is done.
void ShowWithoutConsole(const std::string& message, bool is_error);

// The absolute long form of an existing path; empty when nothing is there.
std::string LongPathOf(const std::string& path);

bool IsDirectorySeparator(char c);

// The character in the system's 8-bit character set, or "?" when it lacks it.
char EightBitCharacter(char32_t c);

// Whether two file names in one folder are one name there (on Windows,
// letter case aside), as two outputs' names are compared.
bool SameFileName(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether replacing `output` would replace the dump named by `dump`: the
// entry `output` names (a link there taken as itself) is the dump's own
// file, or the link the dump was named by. Told by the file's identity, not
// by name bytes, so that two spellings a file system takes as one entry are
// one. Another hard link of the dump's file is not the dump: replacing it
// leaves the dump as it was.
bool IsTheDump(const std::filesystem::path& output, const std::filesystem::path& dump);

// Paths in this program are UTF-8 text.
std::filesystem::path PathOf(const std::string& text);

// Opens a file for writing that must not exist yet; sets errno when it fails.
// Until it is renamed or discarded, an interrupt, a termination request, a
// hang-up or a broken pipe removes it and ends the program with status 128 +
// the signal, unless whoever started the program had that signal ignored.
// A write past the process's file size limit fails as a full disk does.
std::FILE* CreateTemporaryFile(const std::filesystem::path& path);

// Removes a temporary file that will not be renamed.
void DiscardTemporaryFile(const std::filesystem::path& path);

// Makes what was written to `file` durable before it is renamed into place.
bool SyncFile(std::FILE* file);

// Puts the temporary file `from` in the place of `to` in one step,
// replacing any file there.
bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* reason);

}  // namespace tapewright
