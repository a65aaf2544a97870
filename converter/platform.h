// What the converter asks of the operating system. Each platform has one
// file implementing this; nothing else in the converter knows which it is on.
#pragma once

#include <cstddef>
#include <cstdint>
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

// What the system says of one file: what tells it apart from every other
// file, how many names it has, and whether it is a regular file.
struct FileIdentity {
  bool exists = false;
  bool regular = false;
  std::uint64_t volume = 0, index = 0, links = 0, size = 0;
  // Whether volume and index hold on every path: not through FUSE, network
  // file systems or overlays, where one file may show several identities
  // (a spelling of a folder each, a view each) and so be taken for two.
  bool vouched = true;
  bool SameFile(const FileIdentity& other) const {
    return exists && other.exists && volume == other.volume && index == other.index;
  }
};

// Opens `path` for reading, links followed, and says what was opened, as the
// open descriptor tells it; -1 with errno set when it cannot be opened.
int OpenForReading(const std::filesystem::path& path, FileIdentity* identity);

// Opens the regular file `path` names itself, never a link's target, and
// never waiting as a FIFO would; -1 with errno set otherwise.
int OpenEntryForReading(const std::filesystem::path& path, FileIdentity* identity);

// Reads up to `size` bytes from `fd`: 0 at the end, -1 with errno set.
long ReadFrom(int fd, char* buffer, std::size_t size);

// Back to the first byte of the regular file `fd`.
bool Rewind(int fd);

void CloseFile(int fd);

// The entry by which the file `fd` was opened, with no link in it; empty
// when the system cannot say.
std::filesystem::path EntryOfOpenFile(int fd);

// What the entry `path` names, a link there taken as itself.
FileIdentity IdentityOf(const std::filesystem::path& path);

// Whether two paths end in one directory entry: one name in one folder, or
// two spellings that the folder takes as one name.
bool OneEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// Paths in this program are UTF-8 text.
std::filesystem::path PathOf(const std::string& text);

// Whether the folder keeps every name made in it, as an append-only folder
// does: nothing in it can be renamed or removed.
bool KeepsEveryName(const std::filesystem::path& folder);

// A new file in `folder` with no name until NameFile gives it one, so that
// nothing is left in the folder when it is never named; nullptr with errno
// set where the system makes no such file.
std::FILE* CreateUnnamedFile(const std::filesystem::path& folder);

// Gives the unnamed file `file` the name `path`, which must be free.
bool NameFile(std::FILE* file, const std::filesystem::path& path, std::string* reason);

// From now on an allocation that fails writes `line` and a line end to
// standard error, removes the temporary file being written and ends the
// program with status 1. Under a tight memory limit not even an exception
// can be made, so this is the one way out that always works.
void EndOnOutOfMemory(std::string_view line);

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
