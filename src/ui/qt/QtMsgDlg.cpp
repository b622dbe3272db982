/*
 * Builds the message dialog from prepared content and sizes it to its text and the screen. The
 * constructor makes the message memo first, because MessageArea measures it, and calls FitHeight
 * last, when the layout is complete. FContent.DetailsMode divides the rest: either OK and the
 * details button at the side, or a row of answer buttons in a window of fixed size. Each way of
 * closing ends in done() with a modal result, which exec() returns. ToggleInfo lifts the height
 * limits, shows or hides the details memo and lets FitHeight set the limits again.
 */
#include "QtMsgDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "ui/UserInteraction.h"

namespace {

// Sizes in pixels. The icon and side button widths are used both for the layout and in
// NotMessageWidth, so the measured and the real width agree.
constexpr int TopPanelHeight = 60;
constexpr int IconPanelWidth = 42;
constexpr int InfoButtonsWidth = 75;
constexpr int ButtonRowHeight = 27;
constexpr int InfoPanelHeight = 102;

QIcon TypeIcon(TMsgDlgType AType) {
  QStyle* Style = QApplication::style();
  switch (AType) {
    case TMsgDlgType::mtWarning: return Style->standardIcon(QStyle::SP_MessageBoxWarning);
    case TMsgDlgType::mtError: return Style->standardIcon(QStyle::SP_MessageBoxCritical);
    case TMsgDlgType::mtInformation: return Style->standardIcon(QStyle::SP_MessageBoxInformation);
    case TMsgDlgType::mtConfirmation: return Style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case TMsgDlgType::mtCustom: break;
  }
  // An empty icon: the label stays blank but keeps its width, so the message starts at the same
  // place.
  return {};
}

// A read-only text without a frame, on the dialog's background.
QPlainTextEdit* Memo(const QString& AText, bool AFramed) {
  auto* Edit = new QPlainTextEdit(AText);
  Edit->setReadOnly(true);
  Edit->setObjectName(AFramed ? "memInfo" : "memMsg");
  if (!AFramed) {
    Edit->setFrameShape(QFrame::NoFrame);
    Edit->setBackgroundRole(QPalette::Window);
    // The text is drawn on the viewport, a widget of its own that would otherwise fill itself and
    // cover the dialog's background.
    Edit->viewport()->setAutoFillBackground(false);
  }
  return Edit;
}

}  // namespace

TQtMsgDlg::TQtMsgDlg(TMsgDlgType AType, const TMsgDlgContent& AContent, QWidget* AParent)
    : QDialog(AParent), FType(AType), FContent(AContent) {
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);

  auto* Top = new QHBoxLayout;
  auto* Icon = new QLabel;
  Icon->setObjectName("imgIcon");
  Icon->setFixedWidth(IconPanelWidth);
  Icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Icon->setPixmap(TypeIcon(AType).pixmap(32, 32));
  Top->addWidget(Icon);
  FMessage = Memo(QString::fromStdString(FContent.Message), false);
  Top->addLayout(MessageArea(), 1);

  FInfoButton = new QPushButton(">>", this);  // a child even where no layout takes it
  FInfoButton->setObjectName("btnInfo");
  FInfoButton->setEnabled(FContent.HasInfo);
  connect(FInfoButton, &QPushButton::clicked, this, [this] { ToggleInfo(); });
  if (FContent.DetailsMode) {
    auto* Side = new QVBoxLayout;
    auto* Ok = new QPushButton("OK");
    Ok->setObjectName("btnOk");
    Ok->setDefault(true);
    connect(Ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    Side->addWidget(Ok);
    Side->addStretch(1);
    Side->addWidget(FInfoButton);
    auto* SideWidget = new QWidget;
    SideWidget->setFixedWidth(InfoButtonsWidth);
    SideWidget->setLayout(Side);
    Top->addWidget(SideWidget);
  } else {
    FInfoButton->hide();
  }
  auto* TopPanel = new QWidget;
  TopPanel->setObjectName("pnlTop");
  TopPanel->setLayout(Top);
  Top->setContentsMargins(2, 2, 2, 2);
  // The 12 are the vertical margins around the memo: 2 + 2 of this layout and 4 + 4 of the message
  // area. A memo 100 high gives a panel of 112, one 28 high the least, 60. MessageArea must have
  // set the memo's minimum height by now.
  TopPanel->setFixedHeight(std::max(TopPanelHeight, FMessage->minimumHeight() + 12));
  Layout->addWidget(TopPanel);

  if (!FContent.DetailsMode && !FContent.Buttons.empty()) {
    auto* Row = new QWidget;
    Row->setObjectName("pnlButtons");
    Row->setFixedHeight(ButtonRowHeight);
    AddAnswerButtons(Row);
    Layout->addWidget(Row);
  }
  FInfo = Memo(QString::fromStdString(FContent.Info), true);
  FInfo->hide();
  // The only stretching item of the outer layout, so extra height goes to the details when they
  // are open.
  Layout->addWidget(FInfo, 1);

  auto* Copy = new QShortcut(QKeySequence::Copy, this);
  connect(Copy, &QShortcut::activated, this, [this] { CopyInfo(); });
  if (!FContent.DetailsMode) setSizeGripEnabled(false);
  FitHeight();
}

QBoxLayout* TQtMsgDlg::MessageArea() {
  auto* Area = new QVBoxLayout;
  Area->setContentsMargins(4, 4, 4, 4);
  const QString Text = FMessage->toPlainText();
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QFontMetrics Metrics(FMessage->font());
  // The document's margin on both sides and 4 more: 12 with Qt's usual margin of 4.
  const int Margins = 2 * static_cast<int>(FMessage->document()->documentMargin()) + 4;
  // Half the screen less the icon and the side buttons: on a screen 1920 wide, 960 - 54 = 906 with
  // answer buttons.
  const int Widest = Screen.width() / 2 - NotMessageWidth();
  const int OneLine = Metrics.horizontalAdvance(Text);
  // horizontalAdvance measures the text as one line, so a text with a line break must not come
  // this way.
  if (!Text.contains('\n') && OneLine + Margins < Widest && Metrics.height() + Margins <= TopPanelHeight - 8) {
    // One short line: a window just wide enough, the text in the middle of its area.
    QTextOption Centred = FMessage->document()->defaultTextOption();
    Centred.setAlignment(Qt::AlignHCenter);
    FMessage->document()->setDefaultTextOption(Centred);
    FMessage->setFixedSize(OneLine + Margins + 2, Metrics.height() + Margins);
    FMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Area->addStretch(1);
    Area->addWidget(FMessage, 0, Qt::AlignHCenter);
    Area->addStretch(1);
    return Area;
  }
  // Wrapped at the widest width; no higher than a third of the screen, with a
  // scroll bar beyond that.
  const QRect Wrapped = Metrics.boundingRect(QRect(0, 0, Widest, Screen.height()), Qt::TextWordWrap, Text);
  // With a screen 1080 high: 360 - 27 - 10 = 323 when there is a button row, 350 when there is
  // none.
  int Highest = Screen.height() / 3 - (FContent.DetailsMode || FContent.Buttons.empty() ? 0 : ButtonRowHeight) - 10;
  int Width = Wrapped.width() + Margins + 10;
  int Height = Wrapped.height() + Margins;
  if (Height > Highest) {
    Height = Highest;
    // The scroll bar takes its room from the text; without the extra width the lines would wrap
    // sooner than measured.
    Width += QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  }
  // A minimum, not a fixed size, so the message can grow with a resizable window. The constructor
  // reads this height for the top panel.
  FMessage->setMinimumSize(Width, Height);
  Area->addWidget(FMessage);
  return Area;
}

// 42 + 4 + 8 = 54 with answer buttons; 75 more, 129, in details mode.
int TQtMsgDlg::NotMessageWidth() const {
  return IconPanelWidth + (FContent.DetailsMode ? InfoButtonsWidth : 0) + 4 + 8;
}

int TQtMsgDlg::InfoHeight() const {
  // Reached when ToggleInfo is called directly, since the button is disabled without details.
  if (!FContent.HasInfo) return InfoPanelHeight;
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QFontMetrics Metrics(FInfo->font());
  // The wrap width follows the window's present width but never falls below 100.
  const int Wrap = std::max(100, width() - 12 - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  const QRect Text = Metrics.boundingRect(QRect(0, 0, Wrap, Screen.height()), Qt::TextWordWrap, FInfo->toPlainText());
  // Text 40 high with a document margin of 4 gives 40 + 22 + 8 = 70; on a screen 1080 high the
  // limit is 350.
  return std::min(Text.height() + 12 + 10 + 2 * static_cast<int>(FInfo->document()->documentMargin()),
                  Screen.height() / 3 - 10);
}

void TQtMsgDlg::AddAnswerButtons(QWidget* ARow) {
  auto* Row = new QHBoxLayout(ARow);
  Row->setContentsMargins(0, 0, 0, 4);
  Row->setSpacing(10);
  Row->addStretch(1);
  for (const TMsgDlgButtonInfo& Info : FContent.Buttons) {
    auto* Button = new QPushButton(QString::fromStdString(Info.Text));
    Button->setMinimumWidth(std::max(70, Button->fontMetrics().horizontalAdvance(Button->text()) + 10));
    Button->setDefault(Info.Default);
    // A copy for the lambda, which outlives the loop's reference.
    const int Result = Info.ModalResult;
    // Remembered for reject(). If several buttons are marked the last one counts; if none is,
    // mrCancel stays.
    if (Info.Cancel) FCancelResult = Result;
    // A button with mrNone is left unconnected, so pressing it does not close the dialog.
    if (Result != mrNone) connect(Button, &QPushButton::clicked, this, [this, Result] { done(Result); });
    Row->addWidget(Button);
  }
  Row->addStretch(1);
}

void TQtMsgDlg::FitHeight() {
  adjustSize();
  if (FContent.DetailsMode) {
    setMinimumWidth(width());
    // Closed, only the width can be changed; open, the height is left free so the user can resize
    // the details.
    if (FInfo->isHidden()) setFixedHeight(sizeHint().height());
  } else {
    setFixedSize(sizeHint());
  }
}

void TQtMsgDlg::ToggleInfo() {
  // isHidden() tells whether the panel itself was hidden, so it is right even before the window is
  // shown, when isVisible() would be false.
  const bool Open = FInfo->isHidden();
  // The limits FitHeight set for the previous state must go first, or they would hold the window
  // at its old height.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  const int Closed = height();
  const int Wanted = Open ? InfoHeight() : 0;
  // Open, the panel may shrink to half its height, at most 100 pixels less.
  FInfo->setMinimumHeight(std::min(Wanted / 2, 100));
  FInfo->setVisible(Open);
  FInfoButton->setText(Open ? "<<" : ">>");
  FitHeight();
  // After FitHeight, which adjusts the size by itself: a window 120 high with details of 70
  // becomes 190.
  if (Open) resize(width(), Closed + Wanted);
}

bool TQtMsgDlg::InfoShown() const { return !FInfo->isHidden(); }

void TQtMsgDlg::CopyInfo() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(MsgDlgCopyText(FContent)));
}

// QDialog's own reject would make exec() return 0 instead of an answer the caller knows.
void TQtMsgDlg::reject() { done(FCancelResult); }

void TQtMsgDlg::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // The sound of the message's kind: the system's signal where there is no sound
  // theme; a plain message makes none.
  if (FType != TMsgDlgType::mtCustom) QApplication::beep();
}
