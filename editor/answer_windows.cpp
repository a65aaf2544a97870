#include <io.h>
#include <windows.h>

#include <QString>

#include "answer.h"

namespace morvapaint {

bool GiveAnswer(std::FILE* stream, const std::string& text, AnswerKind kind) {
  // Redirected to a file or a pipe, the text goes there, for a script, and
  // nothing waits for a click; else nobody would see it.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  const DWORD type = handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(handle);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE)
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) != EOF;
  std::wstring shown = QString::fromStdString(text).trimmed().toStdWString();
  if (kind == AnswerKind::kUsageError)
    shown +=
        L"\n\nTo open a maze, drop it on morvapaint.exe, open it with morvapaint, or name one "
        L"maze in a command prompt, in quotation marks when its path has spaces:\n"
        L"    morvapaint.exe \"C:\\GAME\\level 2.bin\"";
  const UINT icon = kind == AnswerKind::kInformation ? MB_ICONINFORMATION : MB_ICONERROR;
  MessageBoxW(nullptr, shown.c_str(), L"morvapaint", MB_OK | MB_SETFOREGROUND | icon);
  return true;
}

}  // namespace morvapaint
