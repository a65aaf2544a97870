// What the editor's file code and command line ask of the operating system.
// Each platform has one file implementing this; the maze file's rules, the
// windows and the command line never know which one they run on.
//
// A file name is Qt's text of it from the command line to every file call;
// each platform turns it into its own form there and nowhere else.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvapaint {

// The file named by `argv[index]`, as every file call takes it. False, with
// the reason, when the name cannot be held unchanged (on POSIX, bytes that
// are no UTF-8 text): the file calls would then reach another file.
bool PathFromArgument(int argc, char** argv, int index, QString* path, std::string* reason);

// Whether the word asks for the usage in the platform's own way ("/?" on
// Windows, where no file can be named so).
bool AsksForUsage(std::string_view word);

// What a save compares to tell whether another program has changed the file
// since the editor last read or wrote it.
struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

enum class FileKind {
  kMissing,
  kRegular,
  kDirectory,
  kFifo,
  kDevice,
  kSocket,
  kOther,
  kDanglingLink,  // a link whose target is missing
  kUnknown,       // the system would not say: `reason` tells why
};

struct FileStatus {
  FileKind kind = FileKind::kMissing;
  FileStamp stamp;  // `exists` only for a regular file
  std::string reason;
};

// What `path` names, links followed.
FileStatus StatusOf(const QString& path);

// Whether this program may write the existing file `path` itself.
bool MayWrite(const QString& path, std::string* reason);

struct FileStart {
  FileKind kind = FileKind::kMissing;  // what was opened; only a regular file is read
  std::uint64_t length = 0;
  FileStamp stamp;  // taken when opened, before the read
  QByteArray bytes;
};

// Reads at most `limit` bytes from the start of `path`. Never waits on a FIFO
// or a device, should one take the file's place after StatusOf saw it.
bool ReadFileStart(const QString& path, std::uint64_t limit, FileStart* start, std::string* reason);

enum class Replacement {
  kDone,
  kFailed,   // nothing changed
  kRefused,  // nothing changed; the file itself may still be written in place
};

// Puts in the place of the file `path` (of its target, for a link) in one
// step a new file that holds `head` and after it what the old file holds past
// head's length, so that a failure never leaves a half-written file. The new
// file is the old one in all but its bytes: the same owner, group,
// permissions, access list and other attributes. Refused where that cannot
// be: the folder takes no new file or refuses the swap, the system will not
// give the new file all the old one has, the old one has other names (hard
// links) that a new file would part from it, or the file system cannot show
// all the old one has (FUSE and network file systems, or attributes it
// answers "not supported" for), which a new file would then lose.
Replacement ReplaceFileStart(const QString& path, const QByteArray& head, std::string* reason);

// Writes `head` over the first bytes of the existing file `path`, keeping the
// file and whatever lies past them. When the write fails, `before` (what
// ReadFileStart gave of the file's first head.size() bytes) is put back as
// far as the system lets it.
bool OverwriteFileStart(const QString& path, const QByteArray& head, const FileStart& before,
                        std::string* reason);

// Creates the file `path`, holding `head` and after it what the file
// `tail_of` holds past head's length, and readable by no one who may not
// read `tail_of`: it takes that file's mode and access list, never its
// folder's default, and where they cannot be shown or given whole it is its
// owner's alone. Nothing is ever written over: when something is at `path`
// already, false with `exists` set. A failure leaves no file.
bool CreateNewFile(const QString& path, const QByteArray& head, const QString& tail_of,
                   std::string* reason, bool* exists);

// Whether `name` fits one entry of a folder here (255 bytes on Linux).
bool FitsOneName(const QString& name);

// The names in `folder`, each as the file calls take it.
QStringList NamesIn(const QString& folder);

}  // namespace morvapaint
