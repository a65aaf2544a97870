/*
 * Puts a message handler of its own in place while Qt opens the display. Messages gather in one
 * list; a fatal one turns it into the closing line, while DisplayOpened replays it in order.
 * WatchDisplayOpening must run first, as it saves the handler that DisplayOpened puts back.
 */
#include "display_start.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace morvapaint {
namespace {

struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};

QtMessageHandler previous_handler = nullptr;
QList<HeldMessage> held;

// What Qt said went wrong, without its advice on reinstalling: "could not
// connect to display :7".
QString Reason() {
  QStringList reasons;
  for (const HeldMessage& m : held) {
    if (m.type != QtWarningMsg && m.type != QtCriticalMsg) continue;
    QString text = m.text.trimmed();
    // Qt names no display when none was set.
    if (text == "could not connect to display") text = "DISPLAY is not set";
    // Equal texts are given once; different ones are joined as "a; b".
    if (!text.isEmpty() && !reasons.contains(text)) reasons.append(text);
  }
  return reasons.isEmpty() ? QStringLiteral("no windowing system could be reached")
                           : reasons.join("; ");
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt aborts once this returns.
    std::fprintf(stderr, "morvapaint: cannot open a display (%s)\n", qPrintable(Reason()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  // The context's pointers need not outlive this call, so their strings are copied.
  held.append({type, context.file, context.function, context.category, context.line, text});
}

}  // namespace

void WatchDisplayOpening() {
  previous_handler = qInstallMessageHandler(Hold);
}

void DisplayOpened() {
  // Restored before the loop: with Hold still installed, replayed messages would be appended to
  // the list being walked.
  qInstallMessageHandler(previous_handler);
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                     m.function.isNull() ? nullptr : m.function.constData(),
                                     m.category.isNull() ? nullptr : m.category.constData());
    qt_message_output(m.type, context, m.text);
  }
  held.clear();
}

}  // namespace morvapaint
