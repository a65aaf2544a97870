/*
 * Writes and flushes the text, so a failure held back by buffering is reported too.
 */
#include "answer.h"

namespace morvapaint {

bool GiveAnswer(std::FILE* stream, const std::string& text, AnswerKind) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) != EOF;
}

}  // namespace morvapaint
