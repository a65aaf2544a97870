#include "legend_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "maze_file.h"
#include "twips.h"

namespace morvapaint {
namespace {

// The legend's colours are its own, the same as the grid's but fixed here;
// the captions are the code table's.
struct LegendRow {
  int swatch_top;
  QColor fill;
  CellCode code;
  int caption_top;
};

const LegendRow kLegendRows[] = {
    {2100, QColor(255, 255, 0), 6, 2070}, {2370, QColor(0, 0, 255), 1, 2355},
    {2640, QColor(255, 0, 0), 2, 2625},   {2910, QColor(255, 0, 255), 3, 2880},
    {3165, QColor(0, 255, 0), 4, 3135},
};

constexpr QRect kShape1 = TwipsRect(105, 1965, 2610, 1470);
constexpr int kSwatchLeft = 225, kSwatchSide = 180;

}  // namespace

Tools::Tools(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(tr("Form1"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  const QSize client(Twips(2820), Twips(3525));
  setGeometry(QRect(QPoint(Twips(8430), Twips(2820)), client));
  setFixedSize(client);
  setFocusPolicy(Qt::NoFocus);

  Command1 = new QPushButton(tr("Mise à jour fichier."), this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(TwipsRect(210, 1455, 2415, 435));
  Command1->setAutoDefault(false);
  Command1->setDefault(false);
  connect(Command1, &QPushButton::clicked, this, &Tools::Command1_Click);

  for (std::size_t i = 0; i < Label1.size(); ++i) {
    QLabel* label =
        new QLabel(": " + QString::fromStdString(CodeCaption(kLegendRows[i].code).value()), this);
    label->setObjectName(QString("Label1_%1").arg(i));
    label->setGeometry(TwipsRect(465, kLegendRows[i].caption_top, 2160, 240));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    QPalette lp = label->palette();
    lp.setColor(QPalette::Window, Qt::white);
    lp.setColor(QPalette::WindowText, palette().color(QPalette::ButtonText));
    label->setPalette(lp);
    Label1[i] = label;
  }
}

void Tools::Command1_Click() {
  emit saveRequested();
}

void Tools::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor outline = palette().color(QPalette::WindowText);
  painter.setPen(outline);
  // Shape1, the frame behind the legend, then the swatches on it.
  painter.fillRect(kShape1, palette().color(QPalette::Base));
  painter.drawRect(kShape1.adjusted(0, 0, -1, -1));
  for (const LegendRow& row : kLegendRows) {
    const QRect swatch = TwipsRect(kSwatchLeft, row.swatch_top, kSwatchSide, kSwatchSide);
    painter.fillRect(swatch, row.fill);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  }
}

void Tools::closeEvent(QCloseEvent* event) {
  event->ignore();
}

}  // namespace morvapaint
