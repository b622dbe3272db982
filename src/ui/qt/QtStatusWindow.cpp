/*
 * Builds the status window from an info panel and a button panel and turns the user's actions into
 * calls of OnResult. Both panels are made in the constructor, so the labels and the bar can be
 * filled as soon as the object exists. The info label does its own line breaking and painting.
 * Flash and FlashStep share a countdown, driven by a timer, that switches the title between blank
 * and normal.
 */
#include "QtStatusWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/StatusForm.h"

namespace {

const char* const WindowTitle = "Статус";
constexpr int ClientWidth = 471;
constexpr int ClientHeight = 141;
constexpr int FlashToggles = 8;  // four flashes: the caption goes and comes back
constexpr int FlashIntervalMs = 75;

// A word-wrapped text, centred vertically, whose last line that fits ends with an
// ellipsis when the rest does not fit (QLabel cannot elide wrapped text).
class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(QWidget* AParent) : QLabel(AParent) {}

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList WrappedLines(int AWidth, int AMaxLines) const;
};

// Breaks the text into at most AMaxLines lines of the given width. Lines before the last allowed
// one are taken as the layout breaks them; the last one receives all the text that is left,
// shortened if needed.
QStringList TElidedLabel::WrappedLines(int AWidth, int AMaxLines) const {
  QString Text = text();
  // QTextLayout breaks at the line separator character, not at a line feed. CR LF is replaced
  // first, since handling CR and LF one by one would turn it into two breaks.
  Text.replace("\r\n", "\n").replace('\r', '\n').replace('\n', QChar::LineSeparator);
  QTextLayout Layout(Text, font());
  QTextOption Option;
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Layout.setTextOption(Option);
  QStringList Lines;
  Layout.beginLayout();
  for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
    Line.setLineWidth(AWidth);
    // With AMaxLines 3 this is reached when two lines are stored. The remaining breaks become
    // spaces so that the rest fits on one line, and elidedText leaves it whole when it is narrow
    // enough.
    if (Lines.size() + 1 == AMaxLines) {
      QString Rest = Text.mid(Line.textStart()).replace(QChar::LineSeparator, ' ');
      Lines << fontMetrics().elidedText(Rest, Qt::ElideRight, AWidth);
      break;
    }
    // The separator counts as part of the line's text and would otherwise be drawn with it.
    Lines << Text.mid(Line.textStart(), Line.textLength()).remove(QChar::LineSeparator);
  }
  Layout.endLayout();
  return Lines;
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  const QRect Area = contentsRect();
  const int LineHeight = fontMetrics().lineSpacing();
  // At least one line is asked for, even in an area lower than a line. A height of 50 with lines
  // of 15 gives three lines, and the block then starts 2 pixels below the top of the area.
  const QStringList Lines = WrappedLines(Area.width(), std::max(1, Area.height() / LineHeight));
  QPainter Painter(this);
  int Top = Area.top() + (Area.height() - static_cast<int>(Lines.size()) * LineHeight) / 2;
  for (const QString& Line : Lines) {
    Painter.drawText(QRect(Area.left(), Top, Area.width(), LineHeight), Qt::AlignLeft | Qt::AlignVCenter, Line);
    Top += LineHeight;
  }
}

QPushButton* Button(const char* AName, const char* AText, QWidget* AParent) {
  auto* Result = new QPushButton(QString::fromUtf8(AText), AParent);
  Result->setObjectName(AName);
  Result->setFixedSize(80, 20);
  return Result;
}

}  // namespace

TQtStatusWindow::TQtStatusWindow(int AFlags)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
  setWindowTitle(WindowTitle);
  QFont Font("Sans Serif");
  Font.setPointSize(8);
  setFont(Font);
  resize(ClientWidth, ClientHeight);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(InfoPanel(), 1);
  Layout->addWidget(ButtonPanel(AFlags));
  FFlashTimer.setInterval(FlashIntervalMs);
  connect(&FFlashTimer, &QTimer::timeout, this, [this] { FlashStep(); });
}

QWidget* TQtStatusWindow::InfoPanel() {
  auto* Panel = new QWidget(this);
  Panel->setObjectName("pabInfo");
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setContentsMargins(8, 8, 8, 8);
  Layout->setSpacing(0);
  labCaption = new QLabel(Panel);
  labCaption->setObjectName("labCaption");
  labCaption->setFixedHeight(19);
  labCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Layout->addWidget(labCaption);
  labInfo = new TElidedLabel(Panel);
  labInfo->setObjectName("labInfo");
  labInfo->setContentsMargins(8, 8, 8, 8);
  labInfo->setMinimumSize(0, 0);
  // The text's size hint is ignored, so a long info text is cut with an ellipsis instead of
  // widening or heightening the window.
  labInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  Layout->addWidget(labInfo, 1);
  auto* BarRow = new QHBoxLayout;
  BarRow->setContentsMargins(8, 8, 8, 16);
  ProgressBar = new QProgressBar(Panel);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setFixedHeight(16);
  ProgressBar->setTextVisible(false);
  BarRow->addWidget(ProgressBar);
  Layout->addLayout(BarRow);
  return Panel;
}

QWidget* TQtStatusWindow::ButtonPanel(int AFlags) {
  auto* Panel = new QWidget(this);
  Panel->setObjectName("panButtons");
  Panel->setFixedHeight(30);
  auto* Layout = new QHBoxLayout(Panel);
  Layout->setContentsMargins(8, 2, 8, 8);
  Layout->setSpacing(6);
  Layout->addStretch(1);
  btnBackground = Button("btnBackground", "Скрыть", Panel);
  btnCancel = Button("btnCancel", "Отмена", Panel);
  Layout->addWidget(btnBackground, 0, Qt::AlignTop);
  Layout->addWidget(btnCancel, 0, Qt::AlignTop);
  btnBackground->setVisible((AFlags & sfHideButton) != 0);
  btnCancel->setVisible((AFlags & sfCancelButton) != 0);
  connect(btnBackground, &QPushButton::clicked, this, [this] { OnResult(mrOk, false); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { OnResult(mrCancel, false); });
  return Panel;
}

void TQtStatusWindow::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
    // isHidden tells whether the button itself was hidden by the flags. Esc stops here in either
    // case: passed on to QDialog it would call reject and be reported as the close box.
    if (!btnCancel->isHidden()) btnCancel->click();
    return;
  }
  QDialog::keyPressEvent(AEvent);
}

void TQtStatusWindow::Flash() {
  QApplication::alert(this, FlashToggles * FlashIntervalMs);
  raise();
  activateWindow();
  // A flash asked for during a running one only restarts the countdown; the timer already runs.
  FFlashLeft = FlashToggles;
  if (FFlashTimer.isActive()) return;
  // The first toggle comes at once and the timer makes the other seven, so the caption is back
  // after 7 * 75 = 525 ms. The countdown 7, 5, 3, 1 is blank and 6, 4, 2, 0 shows the title.
  FlashStep();
  FFlashTimer.start();
}

// An odd number of toggles left shows a blank caption (an empty one would make the
// window system show the program's name); the last toggle gives the caption back.
void TQtStatusWindow::FlashStep() {
  --FFlashLeft;
  setWindowTitle(FFlashLeft % 2 != 0 ? QString(" ") : QString(WindowTitle));
  if (FFlashLeft <= 0) FFlashTimer.stop();
}
