// The editor's files on Windows: names in UTF-16 as the system keeps them,
// and the replacement through a temporary file that takes the old one's
// attributes, creation time and access list and is renamed over it in one
// step.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <QDir>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

namespace morvapaint {
namespace {

std::string Utf8(const std::wstring& wide) {
  return QString::fromStdWString(wide).toStdString();
}

std::string SystemError(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text ? Utf8(text) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

std::string LastError() {
  return SystemError(GetLastError());
}

// The name as the file calls take it: absolute, and past MAX_PATH in the
// \\?\ form that has no length limit (made from the absolute form, since
// that form skips the usual clean-up of separators, dots and spaces).
std::wstring Native(const QString& path) {
  const std::wstring wide = path.toStdWString();
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return wide;
  full.resize(got);
  if (full.size() < MAX_PATH || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
    return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Closes the handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Open(const std::wstring& path, DWORD access, DWORD share = kShareAll, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Of a BY_HANDLE_FILE_INFORMATION or a WIN32_FILE_ATTRIBUTE_DATA.
template <typename Info>
std::uint64_t SizeOf(const Info& info) {
  return std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
}

FileStamp StampFromInfo(const BY_HANDLE_FILE_INFORMATION& info) {
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileStamp();
  const std::uint64_t ticks =
      std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 | info.ftLastWriteTime.dwLowDateTime;
  return FileStamp{true, SizeOf(info), static_cast<std::int64_t>(ticks) * 100};
}

// What an open handle is: a file or a folder on a disk, a device or a pipe.
FileKind KindOf(HANDLE h, BY_HANDLE_FILE_INFORMATION* info, std::string* reason) {
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      if (!GetFileInformationByHandle(h, info)) {
        *reason = LastError();
        return FileKind::kUnknown;
      }
      return info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::kDirectory
                                                               : FileKind::kRegular;
    case FILE_TYPE_CHAR:
      return FileKind::kDevice;
    case FILE_TYPE_PIPE:
      return FileKind::kFifo;
    default:
      return FileKind::kOther;
  }
}

bool WriteAll(HANDLE h, const char* data, std::size_t size, std::string* reason) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) {
      *reason = LastError();
      return false;
    }
    if (written == 0) {
      *reason = SystemError(ERROR_DISK_FULL);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Reads up to `limit` bytes from the handle's position; fewer only at the end.
bool ReadUpTo(HANDLE h, std::uint64_t limit, QByteArray* bytes, std::string* reason) {
  bytes->clear();
  char buffer[1 << 16];
  while (static_cast<std::uint64_t>(bytes->size()) < limit) {
    const std::uint64_t left = limit - static_cast<std::uint64_t>(bytes->size());
    DWORD got = 0;
    if (!ReadFile(h, buffer, static_cast<DWORD>(std::min<std::uint64_t>(left, sizeof buffer)), &got,
                  nullptr)) {
      *reason = LastError();
      return false;
    }
    if (got == 0) break;
    bytes->append(buffer, got);
  }
  return true;
}

bool SeekTo(HANDLE h, std::uint64_t offset, std::string* reason) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) return true;
  *reason = LastError();
  return false;
}

bool Sync(HANDLE h, std::string* reason) {
  if (FlushFileBuffers(h)) return true;
  *reason = LastError();
  return false;
}

// The file a symbolic link names, so that the link stays and its target is
// replaced; and of a short 8.3 name, its long one, which the replacement
// takes.
std::wstring Target(const std::wstring& path) {
  std::wstring target = path;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    Handle h(Open(path, 0, kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
    wchar_t final_path[32768];
    const DWORD n = h.valid()
                        ? GetFinalPathNameByHandleW(h.get(), final_path, std::size(final_path),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                        : 0;
    if (n > 0 && n < std::size(final_path)) target.assign(final_path, n);
  }
  const DWORD needed = GetLongPathNameW(target.c_str(), nullptr, 0);
  if (needed == 0) return target;
  std::wstring long_form(needed, L'\0');
  const DWORD got = GetLongPathNameW(target.c_str(), long_form.data(), needed);
  if (got == 0 || got >= needed) return target;
  long_form.resize(got);
  return long_form;
}

// A new file beside `target`, named after it and hidden while it is written.
HANDLE CreateBeside(const std::wstring& target, std::wstring* name, DWORD* error) {
  const std::size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  // A name may hold 255 characters; the suffix takes 8.
  const std::wstring base = target.substr(slash + 1).substr(0, 255 - 8);
  static const wchar_t kLetters[] =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring suffix(6, L'x');
    for (wchar_t& c : suffix) c = kLetters[QRandomGenerator::global()->bounded(62)];
    *name = folder + L"." + base + L"." + suffix;
    HANDLE h = CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    *error = GetLastError();
    if (h != INVALID_HANDLE_VALUE || *error != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Gives the handle's file these attributes (FILE_ATTRIBUTE_*) and, when
// not zero, this creation time; its other times are left as they are.
bool SetAttributes(HANDLE h, DWORD attributes, const FILETIME& created, std::string* reason) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  basic.CreationTime.LowPart = created.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(created.dwHighDateTime);
  if (SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return true;
  *reason = LastError();
  return false;
}

// Gives `to` the access list of `from`.
bool CopyAccessList(const std::wstring& from, HANDLE to) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // A list of its own stays its own; an inherited one is inherited anew.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION
                                   : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const bool copied =
      SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return copied;
}

// Writes what the file `from` holds past `offset` to `to`.
bool CopyTail(const std::wstring& from, std::uint64_t offset, HANDLE to, std::string* reason) {
  Handle in(Open(from, GENERIC_READ));
  if (!in.valid()) {
    *reason = LastError();
    return false;
  }
  if (!SeekTo(in.get(), offset, reason)) return false;
  QByteArray chunk;
  do {
    if (!ReadUpTo(in.get(), 1 << 16, &chunk, reason)) return false;
    if (!WriteAll(to, chunk.constData(), chunk.size(), reason)) return false;
  } while (!chunk.isEmpty());
  return true;
}

// Whether the existing file `target` may be replaced, known before anything
// is written: not while another program holds it without letting it be
// deleted, nor when it has several names, which a new file would part.
bool MayReplace(const std::wstring& target, std::string* reason) {
  Handle probe(Open(target, DELETE | FILE_READ_ATTRIBUTES));
  if (!probe.valid()) {
    *reason = LastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(probe.get(), &info) && info.nNumberOfLinks > 1) {
    *reason = "it has more than one name";
    return false;
  }
  return true;
}

// Fills the new file `out` with `head` and what `target` holds past it. A
// replacement of the file `old` tells of takes its attributes (hidden,
// archive, ...), creation time and access list; a new maze (no `old`) is a
// plain file. An access list that cannot be given is a refusal: the old
// file is then written in place, so that nobody's access changes.
Replacement FillReplacement(HANDLE out, const std::wstring& target,
                            const WIN32_FILE_ATTRIBUTE_DATA* old, const QByteArray& head,
                            std::string* reason) {
  if (!WriteAll(out, head.constData(), head.size(), reason)) return Replacement::kFailed;
  if (old && SizeOf(*old) > static_cast<std::uint64_t>(head.size()) &&
      !CopyTail(target, head.size(), out, reason))
    return Replacement::kFailed;
  if (old && !CopyAccessList(target, out)) {
    *reason = "its access list cannot be given to a new file";
    return Replacement::kRefused;
  }
  const DWORD attributes = old ? old->dwFileAttributes & ~FILE_ATTRIBUTE_READONLY : 0;
  if (!SetAttributes(out, attributes, old ? old->ftCreationTime : FILETIME{}, reason) ||
      !Sync(out, reason))
    return Replacement::kFailed;
  return Replacement::kDone;
}

}  // namespace

// The C run-time's argv holds names in the ANSI code page, which lacks most
// characters; the wide command line holds them as they are. Its words are
// the ones argv was split into when there are as many, and each that is
// plain ASCII is spelt alike in both (the run-time's rules and the shell's
// differ on a few odd runs of quotation marks).
bool PathFromArgument(int argc, char** argv, int index, QString* path, std::string* reason) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  bool found = words != nullptr && count == argc && index > 0 && index < count;
  for (int i = 1; found && i < count; ++i) {
    const std::wstring_view word = words[i];
    const bool ascii = std::all_of(word.begin(), word.end(), [](wchar_t c) { return c < 0x80; });
    found = !ascii || std::equal(word.begin(), word.end(), argv[i], argv[i] + std::strlen(argv[i]));
  }
  if (found) *path = QString::fromWCharArray(words[index]);
  LocalFree(words);
  if (!found) *reason = "the command line cannot be read unchanged";
  return found;
}

bool AsksForUsage(std::string_view word) {
  return word == "/?";
}

FileStatus StatusOf(const QString& path) {
  const std::wstring native = Native(path);
  FileStatus status;
  // Opened for its attributes alone, links followed; neither a device nor a
  // pipe is read through this handle.
  Handle h(Open(native, FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      status.kind = FileKind::kUnknown;
      status.reason = SystemError(error);
    } else if (GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES) {
      status.kind = FileKind::kDanglingLink;
    }
    return status;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  status.kind = KindOf(h.get(), &info, &status.reason);
  if (status.kind == FileKind::kRegular) status.stamp = StampFromInfo(info);
  return status;
}

// Opening for writing asks everything else that may refuse: the access
// list, another program holding the file. The read-only attribute is asked
// first, since a replacement would pass it by.
bool MayWrite(const QString& path, std::string* reason) {
  const std::wstring native = Native(path);
  const DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    *reason = "it is read-only";
    return false;
  }
  Handle h(Open(native, GENERIC_WRITE));
  if (h.valid()) return true;
  *reason = LastError();
  return false;
}

bool ReadFileStart(const QString& path, std::uint64_t limit, FileStart* start,
                   std::string* reason) {
  *start = FileStart();
  Handle h(Open(Native(path), GENERIC_READ));
  if (!h.valid()) {
    *reason = LastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  start->kind = KindOf(h.get(), &info, reason);
  if (start->kind == FileKind::kUnknown) return false;
  if (start->kind != FileKind::kRegular) return true;
  start->stamp = StampFromInfo(info);
  start->length = SizeOf(info);
  const std::uint64_t wanted = std::min(start->length, limit);
  if (!ReadUpTo(h.get(), wanted, &start->bytes, reason)) return false;
  if (static_cast<std::uint64_t>(start->bytes.size()) == wanted) return true;
  *reason = "it was cut short while it was read";
  return false;
}

Replacement ReplaceFileStart(const QString& path, const QByteArray& head, std::string* reason) {
  const std::wstring target = Target(Native(path));
  WIN32_FILE_ATTRIBUTE_DATA old{};
  const bool exists = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old);
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
    *reason = LastError();
    return Replacement::kFailed;
  }
  if (exists && !MayReplace(target, reason)) return Replacement::kRefused;
  std::wstring temporary;
  DWORD error = 0;
  Handle out(CreateBeside(target, &temporary, &error));
  if (!out.valid()) {
    *reason = SystemError(error);
    return Replacement::kRefused;
  }
  Replacement result = FillReplacement(out.get(), target, exists ? &old : nullptr, head, reason);
  out.Close();
  // A file system may take a write and keep none of it: the old file is
  // replaced only by one that reads back as written.
  if (result == Replacement::kDone) {
    FileStart written;
    if (!ReadFileStart(QString::fromStdWString(temporary), head.size(), &written, reason)) {
      result = Replacement::kFailed;
    } else if (written.bytes != head) {
      *reason = "the file system did not keep what was written";
      result = Replacement::kFailed;
    }
  }
  // One rename, which no reader sees half done (ReplaceFileW is several
  // steps, between which the maze has another name). Refused, nothing has
  // changed.
  if (result == Replacement::kDone &&
      !MoveFileExW(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *reason = LastError();
    result = exists ? Replacement::kRefused : Replacement::kFailed;
  }
  if (result != Replacement::kDone) DeleteFileW(temporary.c_str());
  return result;
}

bool CreateNewFile(const QString& path, const QByteArray& head, const QString& tail_of,
                   std::string* reason, bool* exists) {
  const std::wstring native = Native(path), source = Native(tail_of);
  Handle out(CreateFileW(native.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  const DWORD error = GetLastError();
  *exists = !out.valid() && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  if (!out.valid()) {
    *reason = SystemError(error);
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA from{};
  const bool has_source = GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &from) &&
                          !(from.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  auto write = [&] {
    // Those who may not read the maze may not read its copy either.
    if (has_source && !CopyAccessList(source, out.get())) {
      *reason = "its access list cannot be given to a new file";
      return false;
    }
    if (!WriteAll(out.get(), head.constData(), head.size(), reason)) return false;
    if (has_source && SizeOf(from) > static_cast<std::uint64_t>(head.size()) &&
        !CopyTail(source, head.size(), out.get(), reason))
      return false;
    if (!Sync(out.get(), reason)) return false;
    if (out.Close()) return true;
    *reason = LastError();
    return false;
  };
  if (write()) return true;
  out.Close();
  DeleteFileW(native.c_str());
  return false;
}

bool OverwriteFileStart(const QString& path, const QByteArray& head, const FileStart& before,
                        std::string* reason) {
  // OPEN_EXISTING: the file is there, and must stay the same file.
  Handle h(Open(Native(path), GENERIC_READ | GENERIC_WRITE));
  if (!h.valid()) {
    *reason = LastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (KindOf(h.get(), &info, reason) != FileKind::kRegular) {
    if (reason->empty()) *reason = "it is no longer a regular file";
    return false;
  }
  if (WriteAll(h.get(), head.constData(), head.size(), reason) && Sync(h.get(), reason))
    return true;
  // The old bytes go back, so the maze is not left half new.
  std::string ignored;
  if (SeekTo(h.get(), 0, &ignored) &&
      WriteAll(h.get(), before.bytes.constData(), before.bytes.size(), &ignored) &&
      SeekTo(h.get(), before.length, &ignored) && SetEndOfFile(h.get()))
    Sync(h.get(), &ignored);
  return false;
}

// A name is at most 255 UTF-16 units on the file systems Windows writes.
bool FitsOneName(const QString& name) {
  return name.size() <= 255;
}

QStringList NamesIn(const QString& folder) {
  return QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace morvapaint
