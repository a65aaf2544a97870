// What the editor answers before any window opens: the help, the version, a
// usage error, a picture it could not draw. Each platform has one file
// implementing this.
#pragma once

#include <cstdio>
#include <string>

namespace morvapaint {

enum class AnswerKind { kInformation, kUsageError, kError };

// Writes `text` to `stream` (standard output for information, standard
// error otherwise). On Windows a program with windows has no console: there
// the text is shown in a message box (a usage error with how a maze is
// opened) unless the stream is redirected to a file or a pipe. False when it
// could not be written.
bool GiveAnswer(std::FILE* stream, const std::string& text, AnswerKind kind);

}  // namespace morvapaint
