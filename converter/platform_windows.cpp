// The converter on Windows: the command line, long names, the ANSI code page
// and file replacement as the system itself gives them.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>
#include <optional>

#include "platform.h"
#include "spaces.h"

namespace tapewright {
namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string SystemMessage(DWORD code) {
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

}  // namespace

// The text after the program's name, taken whole and trimmed of spaces.
std::optional<std::string> CommandLineText(int, char**) {
  std::wstring_view line = GetCommandLineW();
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    std::size_t close = line.find(L'"', 1);
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  std::wstring_view rest = line.substr(i);
  std::size_t first = rest.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return std::nullopt;
  rest = rest.substr(first, rest.find_last_not_of(L' ') - first + 1);
  // Spaces in quotation marks name no dump either.
  if (rest.find_first_not_of(L" \"") == std::wstring_view::npos) return std::nullopt;
  return Utf8(rest);
}

namespace {

// Where a second path of a dropped set starts without quotation marks:
// a drive (C:\) or a network share (\\server) after a space. No single
// Windows name holds either.
bool StartsAnotherPath(std::string_view text, std::size_t i) {
  if (i == 0 || text[i - 1] != ' ') return false;
  std::string_view rest = text.substr(i);
  if (rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' &&
      (rest[2] == '\\' || rest[2] == '/'))
    return true;
  return rest.starts_with("\\\\");
}

}  // namespace

// Windows quotes a path that holds spaces when it hands a dropped file to a
// program or completes it in a shell; quotation marks are no part of any
// Windows name, so they only group. Without them the text is one path unless
// another absolute path starts in it: `"C:\My Game\a.txt" C:\GAME\b.txt` is
// two dumps, `C:\My Game\a.txt` one.
std::vector<std::string> DumpPathsOf(const std::string& command_line) {
  std::string_view text = command_line;
  std::vector<std::string> paths;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '"') {
      std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) close = text.size();
      paths.emplace_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"' && !StartsAnotherPath(text, end)) ++end;
      paths.emplace_back(TrimmedOfSpaces(text.substr(i, end - i)));
      i = end;
    }
  }
  if (paths.empty()) paths.emplace_back();
  return paths;
}

bool WriteText(std::FILE* stream, const std::string& text) {
  const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) != EOF;
  // Whatever the stream still holds goes first, in its order.
  if (std::fflush(stream) == EOF) return false;
  const std::wstring wide = Wide(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0) {
      errno = EIO;
      return false;
    }
    rest.remove_prefix(written);
  }
  return true;
}

std::string HowToStart() {
  return "Drop a dump (a .txt file of byte values) on tapewright.exe, or open a command "
         "prompt and type tapewright.exe and the dump's path:\n"
         "    tapewright.exe C:\\GAME\\LEVEL1.TXT\n"
         "README.txt, beside tapewright.exe, tells more.";
}

bool AsksForUsage(const std::string& command_line) {
  return command_line == "/?";
}

// Started from a command prompt, the console also holds the prompt; a dump
// dropped on the icon gets a console of its own that vanishes at the end.
void ShowWithoutConsole(const std::string& message, bool is_error) {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  MessageBoxW(nullptr, Wide(message).c_str(), L"tapewright",
              MB_OK | MB_SETFOREGROUND | (is_error ? MB_ICONERROR : MB_ICONWARNING));
}

// Absolute first, as opening the file resolves it: a drive-relative C:x.txt
// against that drive's current folder, trailing spaces and dots dropped.
std::string LongPathOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return {};
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return {};
  full.resize(got);
  DWORD needed = GetLongPathNameW(full.c_str(), nullptr, 0);
  if (needed == 0) return {};
  std::wstring buffer(needed, L'\0');
  got = GetLongPathNameW(full.c_str(), buffer.data(), needed);
  if (got == 0 || got >= needed) return {};
  buffer.resize(got);
  return Utf8(buffer);
}

// The colon ends a drive, as in C:level1.txt.
bool IsDirectorySeparator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

// A character the code page writes as two bytes, or lacks, is "?".
char EightBitCharacter(char32_t c) {
  wchar_t units[2];
  int count = 1;
  if (c >= 0x10000) {
    units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(c);
  }
  char bytes[8];
  BOOL lacking = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes, "?",
                              &lacking);
  return n == 1 && !lacking ? bytes[0] : '?';
}

namespace {

// What the file system says of the open file `h`: its volume and its index
// there, which together tell it apart from every other, and its number of
// hard links. A file on a network share may show another index on another
// path, so its identity is not vouched for.
FileIdentity IdentityOfHandle(HANDLE h) {
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return identity;
  identity.exists = true;
  identity.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.links = info.nNumberOfLinks;
  identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  FILE_REMOTE_PROTOCOL_INFO remote;
  identity.vouched =
      !GetFileInformationByHandleEx(h, FileRemoteProtocolInfo, &remote, sizeof remote);
  return identity;
}

// The file or directory at `path`; a link there is taken as itself unless
// `follow`.
HANDLE OpenHandle(const std::filesystem::path& path, bool follow, DWORD access) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, flags, nullptr);
}

std::optional<BY_HANDLE_FILE_INFORMATION> FileInformation(const std::filesystem::path& path) {
  HANDLE h = OpenHandle(path, true, 0);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL got = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!got) return std::nullopt;
  return info;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(L".");
}

}  // namespace

// Names differ here only when they differ beyond letter case.
bool SameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Through the C run-time, whose errors say what a user is told; it refuses a
// directory without saying which it is.
int OpenForReading(const std::filesystem::path& path, FileIdentity* identity) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    errno = EISDIR;
    return -1;
  }
  int fd = -1;
  if (_wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) != 0) return -1;
  *identity = IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  return fd;
}

int OpenEntryForReading(const std::filesystem::path& path, FileIdentity* identity) {
  HANDLE h = OpenHandle(path, false, GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return -1;
  }
  *identity = IdentityOfHandle(h);
  const int fd = identity->regular ? _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY) : -1;
  if (fd < 0) {
    CloseHandle(h);
    errno = ENOENT;
  }
  return fd;
}

long ReadFrom(int fd, char* buffer, std::size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

bool Rewind(int fd) {
  return _lseeki64(fd, 0, SEEK_SET) == 0;
}

void CloseFile(int fd) {
  _close(fd);
}

std::filesystem::path EntryOfOpenFile(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const DWORD size = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(h, path.data(), size, FILE_NAME_NORMALIZED);
  if (got == 0 || got >= size) return {};
  path.resize(got);
  return std::filesystem::path(path);
}

FileIdentity IdentityOf(const std::filesystem::path& path) {
  HANDLE h = OpenHandle(path, false, 0);
  if (h == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = IdentityOfHandle(h);
  CloseHandle(h);
  return identity;
}

bool OneEntry(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto da = FileInformation(DirectoryOf(a)), db = FileInformation(DirectoryOf(b));
  return da && db && da->dwVolumeSerialNumber == db->dwVolumeSerialNumber &&
         da->nFileIndexHigh == db->nFileIndexHigh && da->nFileIndexLow == db->nFileIndexLow &&
         CompareStringOrdinal(a.filename().c_str(), -1, b.filename().c_str(), -1, TRUE) ==
             CSTR_EQUAL;
}

// No folder here keeps every name.
bool KeepsEveryName(const std::filesystem::path&) {
  return false;
}

std::FILE* CreateUnnamedFile(const std::filesystem::path&) {
  errno = ENOTSUP;
  return nullptr;
}

bool NameFile(std::FILE*, const std::filesystem::path&, std::string* reason) {
  *reason = std::strerror(ENOTSUP);
  return false;
}

std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(Wide(text));
}

namespace {

// The temporary file a Ctrl+C or a termination request must remove.
wchar_t pending_temporary[32768];
volatile std::sig_atomic_t have_pending = 0;

extern "C" void RemovePendingAndExit(int signal_number) {
  if (have_pending) _wunlink(pending_temporary);
  _exit(128 + signal_number);
}

// What EndOnOutOfMemory prints, kept where no allocation is needed.
char out_of_memory_line[8192];
unsigned out_of_memory_length = 0;

void WriteLineAndEnd() {
  _write(2, out_of_memory_line, out_of_memory_length);
  if (have_pending) _wunlink(pending_temporary);
  _exit(1);
}

}  // namespace

void EndOnOutOfMemory(std::string_view line) {
  if (line.size() + 1 <= sizeof out_of_memory_line) {
    std::memcpy(out_of_memory_line, line.data(), line.size());
    out_of_memory_line[line.size()] = '\n';
    out_of_memory_length = static_cast<unsigned>(line.size() + 1);
  }
  std::set_new_handler(WriteLineAndEnd);
}

std::FILE* CreateTemporaryFile(const std::filesystem::path& path) {
  if (path.native().size() >= std::size(pending_temporary)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  static bool installed = false;
  if (!installed) {
    installed = true;
    std::signal(SIGINT, RemovePendingAndExit);
    std::signal(SIGTERM, RemovePendingAndExit);
  }
  int fd = -1;
  if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                _S_IREAD | _S_IWRITE) != 0)
    return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) {
    _close(fd);
    _wunlink(path.c_str());
    return nullptr;
  }
  std::wmemcpy(pending_temporary, path.c_str(), path.native().size() + 1);
  have_pending = 1;
  return f;
}

void DiscardTemporaryFile(const std::filesystem::path& path) {
  have_pending = 0;
  _wunlink(path.c_str());
}

bool SyncFile(std::FILE* file) {
  return _commit(_fileno(file)) == 0;
}

bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* reason) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    have_pending = 0;
    return true;
  }
  *reason = SystemMessage(GetLastError());
  return false;
}

}  // namespace tapewright
