// Test helper for Windows: starts a program with an exact command line, which
// no shell or Wine quoting can give, or prints a path's short 8.3 form.
//   win_launch [--in DIR] [--new-console] "COMMAND LINE"
//       exit status is the program's; --new-console gives it a console of
//       its own, as Windows does for a file dropped on its icon
//   win_launch --short PATH
//   win_launch --box-text TITLE
//       prints the text of the message box of that title, or fails
//   win_launch --window-text TITLE
//       prints the text of the shown top-level window whose title starts
//       with TITLE and of each of its shown controls, a line each, or fails
//   win_launch --resources PROGRAM
//       prints the program's version, its number of icons and its manifest
//   win_launch --screen FILE "COMMAND LINE"
//       runs it in this program's console, then writes what the console
//       shows, row by row, to FILE in UTF-8
//   win_launch --open-with CLASS FILE
//       opens FILE with the command registered for the file class CLASS, as
//       Explorer's "Open with" does, in the file's folder; exit status is
//       the program's
//   win_launch --shortcut LINK.lnk
//       prints the shortcut's target, arguments and working folder, a line
//       each
//   win_launch --idle NAME.exe
//       waits until the running program of that name has handled all its
//       input and waits for more
//   win_launch --status FILE ...
//       any of the above, and its exit status written to FILE too: Wine
//       kills the process of one slow to end after its Windows exit, which
//       then ends with the kill's status, not its own
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

// Runs the command line and gives its exit status, or 3 when it cannot start.
int Run(std::wstring command, const wchar_t* folder, DWORD flags) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, folder,
                      &startup, &process))
    return 3;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

int Main(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--short") {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetShortPathNameW(argv[2], buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    char out[4 * MAX_PATH];
    WideCharToMultiByte(CP_UTF8, 0, buffer, -1, out, sizeof out, nullptr, nullptr);
    std::puts(out);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--box-text") {
    HWND box = FindWindowW(L"#32770", argv[2]);
    wchar_t text[4096];
    // Message boxes keep their text in a static control of this id.
    if (box == nullptr || GetDlgItemTextW(box, 0xFFFF, text, 4096) == 0) return 1;
    char out[4 * 4096];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    std::puts(out);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--window-text") {
    // The shown one whose title starts so: installers add a page's name.
    struct Search {
      std::wstring_view title;
      HWND found = nullptr;
    } search{argv[2]};
    EnumWindows(
        [](HWND w, LPARAM parameter) -> BOOL {
          auto* search = reinterpret_cast<Search*>(parameter);
          wchar_t text[1024];
          if (IsWindowVisible(w) && GetWindowTextW(w, text, 1024) > 0 &&
              std::wstring_view(text).starts_with(search->title))
            search->found = w;
          return search->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    HWND window = search.found;
    if (window == nullptr) return 1;
    const auto print = [](HWND w, LPARAM) -> BOOL {
      wchar_t text[1024];
      char out[4 * 1024];
      if (IsWindowVisible(w) && GetWindowTextW(w, text, 1024) > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
        std::puts(out);
      }
      return TRUE;
    };
    print(window, 0);
    EnumChildWindows(window, print, 0);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--resources") {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[2], &ignored);
    std::string version_data(size, '\0');
    wchar_t* version = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(argv[2], 0, size, version_data.data()) ||
        !VerQueryValueW(version_data.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                        reinterpret_cast<void**>(&version), &length))
      return 1;
    std::printf("version %ls\nicons %u\n", version,
                ExtractIconExW(argv[2], -1, nullptr, nullptr, 0));
    HMODULE module = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC manifest =
        module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    if (manifest == nullptr) return 1;
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    std::fwrite(text, 1, SizeofResource(module, manifest), stdout);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--idle") {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD id = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && id == 0;
         more = Process32NextW(snapshot, &entry))
      if (_wcsicmp(entry.szExeFile, argv[2]) == 0) id = entry.th32ProcessID;
    CloseHandle(snapshot);
    HANDLE program = id ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id) : nullptr;
    if (program == nullptr) return 1;
    const DWORD waited = WaitForInputIdle(program, 60000);
    CloseHandle(program);
    return waited == 0 ? 0 : 1;
  }
  if (argc == 4 && std::wstring(argv[1]) == L"--screen") {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) return 4;
    // Wide rows, so that no message of a test is wrapped.
    SetConsoleScreenBufferSize(console, COORD{512, info.dwSize.Y});
    const int status = Run(argv[3], nullptr, 0);
    if (!GetConsoleScreenBufferInfo(console, &info)) return 4;
    FILE* screen = _wfopen(argv[2], L"wb");
    if (screen == nullptr) return 4;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
      std::wstring text(info.dwSize.X, L' ');
      DWORD got = 0;
      ReadConsoleOutputCharacterW(console, text.data(), info.dwSize.X, COORD{0, row}, &got);
      text.resize(text.find_last_not_of(L' ') + 1);
      std::string utf8(4 * text.size() + 1, '\0');
      utf8.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                      nullptr));
      std::fprintf(screen, "%s\n", utf8.c_str());
    }
    std::fclose(screen);
    return status;
  }
  if (argc == 4 && std::wstring(argv[1]) == L"--open-with") {
    // The class's command as Windows reads it, the user's classes before
    // the computer's; Wine's shell looks at the computer's alone.
    const std::wstring key =
        std::wstring(L"Software\\Classes\\") + argv[2] + L"\\shell\\open\\command";
    wchar_t command[4096];
    DWORD size = sizeof command;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command,
                     &size) != ERROR_SUCCESS) {
      size = sizeof command;
      if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command,
                       &size) != ERROR_SUCCESS)
        return 3;
    }
    std::wstring line = command;
    const std::size_t at = line.find(L"%1");
    if (at == std::wstring::npos) return 3;
    line.replace(at, 2, argv[3]);
    std::wstring folder = argv[3];
    folder.resize(std::min(folder.size(), folder.find_last_of(L"\\")));
    return Run(line, folder.c_str(), 0);
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--shortcut") {
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t target[MAX_PATH] = L"", arguments[MAX_PATH] = L"", folder[MAX_PATH] = L"";
    const bool read =
        SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(argv[2], STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetArguments(arguments, MAX_PATH)) &&
        SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH));
    if (!read) return 1;
    for (const wchar_t* line : {target, arguments, folder}) {
      char out[4 * MAX_PATH];
      WideCharToMultiByte(CP_UTF8, 0, line, -1, out, sizeof out, nullptr, nullptr);
      std::puts(out);
    }
    return 0;
  }
  const wchar_t* folder = nullptr;
  DWORD flags = 0;
  int i = 1;
  for (; i + 1 < argc; ++i) {
    if (std::wstring(argv[i]) == L"--in")
      folder = argv[++i];
    else if (std::wstring(argv[i]) == L"--new-console")
      flags |= CREATE_NEW_CONSOLE;
    else
      break;
  }
  if (i != argc - 1) return 2;
  return Run(argv[i], folder, flags);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 4 || std::wstring(argv[1]) != L"--status") return Main(argc, argv);
  // The rest as a command line of its own, whose first word is not read.
  const int status = Main(argc - 2, argv + 2);
  FILE* file = _wfopen(argv[2], L"w");
  if (file == nullptr) return 4;
  std::fprintf(file, "%d\n", status);
  return std::fclose(file) == 0 ? status : 4;
}
