// Test helper for Windows: starts a program with an exact command line, which
// no shell or Wine quoting can give, or prints a path's short 8.3 form.
//   win_launch "COMMAND LINE"   exit status is the program's
//   win_launch --short PATH
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--short") {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetShortPathNameW(argv[2], buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    char out[4 * MAX_PATH];
    WideCharToMultiByte(CP_UTF8, 0, buffer, -1, out, sizeof out, nullptr, nullptr);
    std::puts(out);
    return 0;
  }
  if (argc != 2) return 2;
  std::wstring command = argv[1];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return 3;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
