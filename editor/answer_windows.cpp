#include <io.h>
#include <windows.h>

#include <QString>

#include "answer.h"

namespace morvapaint {

bool GiveAnswer(std::FILE* stream, const std::string& text, AnswerKind kind) {
  std::wstring shown = QString::fromStdString(text).trimmed().toStdWString();
  if (kind == AnswerKind::kUsageError)
    shown +=
        L"\n\nTo open a maze, drop it on morvapaint.exe, open it with morvapaint, or name one "
        L"maze in a command prompt, in quotation marks when its path has spaces:\n"
        L"    morvapaint.exe \"C:\\GAME\\level 2.bin\"";
  const UINT icon = kind == AnswerKind::kInformation ? MB_ICONINFORMATION : MB_ICONERROR;
  MessageBoxW(nullptr, shown.c_str(), L"morvapaint", MB_OK | MB_SETFOREGROUND | icon);
  // Started from Explorer or a prompt, a program with windows has no stream.
  if (_get_osfhandle(_fileno(stream)) < 0) return true;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) != EOF;
}

}  // namespace morvapaint
