#include "legend_window.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include "box_painting.h"
#include "cell_codes.h"
#include "legend_layout.h"
#include "legible_text.h"
#include "window_manager.h"

namespace morvapaint {
namespace {

QColor Fill(const LegendRow& row) {
  const Colour c = CodeColour(row.code).value();
  return QColor(c.red, c.green, c.blue);
}

// The room a push button leaves for its text.
QSize ButtonTextRoom(const QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = QRect(QPoint(), button->size());
  option.text = button->text();
  const QRect contents =
      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
  return contents.size() - QSize(margin, 0);
}

// Screen readers meet the legend as a window of its own, holding its button
// and captions; a plain widget would be a "filler".
QAccessibleInterface* LegendFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("morvapaint::Tools") && object && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  return nullptr;
}

}  // namespace

Tools::Tools(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QStringLiteral("Form1"));
  static const bool accessible = (QAccessible::installFactory(LegendFactory), true);
  Q_UNUSED(accessible);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setGeometry(QRect(kToolsTopLeft, kToolsClient));
  setFixedSize(kToolsClient);
  setFocusPolicy(Qt::NoFocus);
  // Shown as any window is, though the keyboard starts on the grid (the grid
  // window takes it once both are up): KWin marks a window that asks not to
  // be activated as demanding attention.
  KeepOffTaskBar(this);
  AskForNoButtons(this);

  Command1 = new QPushButton(QString::fromUtf8("Mise à jour fichier."), this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(kCommand1);
  Command1->setAutoDefault(false);
  Command1->setDefault(false);
  ShrinkFontToFit(Command1, Command1->text(), ButtonTextRoom(Command1));
  connect(Command1, &QPushButton::clicked, this, &Tools::Command1_Click);

  // On a dark colour scheme the button-text colour is light and would vanish
  // on the captions' white.
  const QColor caption_colour = ReadableOn(palette().color(QPalette::ButtonText), Qt::white);
  for (std::size_t i = 0; i < Label1.size(); ++i) {
    QLabel* label =
        new QLabel(": " + QString::fromStdString(CodeCaption(kLegendRows[i].code).value()), this);
    label->setObjectName(QString("Label1_%1").arg(i));
    label->setGeometry(
        TwipsRect(kCaptionLeft, kLegendRows[i].caption_top, kCaptionWidth, kCaptionHeight));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    QPalette lp = label->palette();
    lp.setColor(QPalette::Window, Qt::white);
    lp.setColor(QPalette::WindowText, caption_colour);
    label->setPalette(lp);
    ShrinkFontToFit(label, label->text(), label->size());
    Label1[i] = label;
  }
}

void Tools::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor outline = SquareBorder(palette());
  // Shape1, the frame behind the legend, then the swatches on it.
  PaintOutlinedBox(painter, kShape1, palette().color(QPalette::Base), outline);
  for (const LegendRow& row : kLegendRows)
    PaintOutlinedBox(painter, TwipsRect(kSwatchLeft, row.swatch_top, kSwatchSide, kSwatchSide),
                     Fill(row), outline);
}

bool Tools::focusNextPrevChild(bool) {
  QWidget* grid = parentWidget();
  if (!grid) return false;
  grid->activateWindow();
  grid->setFocus(Qt::TabFocusReason);
  return true;
}

void Tools::closeEvent(QCloseEvent* event) {
  event->ignore();
}

}  // namespace morvapaint
