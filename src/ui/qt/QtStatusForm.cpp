#include "QtStatusForm.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>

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

QStringList TElidedLabel::WrappedLines(int AWidth, int AMaxLines) const {
  QString Text = text();
  Text.replace("\r\n", "\n").replace('\r', '\n').replace('\n', QChar::LineSeparator);
  QTextLayout Layout(Text, font());
  QTextOption Option;
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Layout.setTextOption(Option);
  QStringList Lines;
  Layout.beginLayout();
  for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
    Line.setLineWidth(AWidth);
    if (Lines.size() + 1 == AMaxLines) {
      QString Rest = Text.mid(Line.textStart()).replace(QChar::LineSeparator, ' ');
      Lines << fontMetrics().elidedText(Rest, Qt::ElideRight, AWidth);
      break;
    }
    Lines << Text.mid(Line.textStart(), Line.textLength()).remove(QChar::LineSeparator);
  }
  Layout.endLayout();
  return Lines;
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  const QRect Area = contentsRect();
  const int LineHeight = fontMetrics().lineSpacing();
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

// The window of TQtStatusForm: its controls, the caption flash, and the modal results
// asked for by the buttons, Esc and the close box (OnResult).
class TQtStatusWindow : public QDialog {
 public:
  explicit TQtStatusWindow(int AFlags);

  // Flashes the caption four times, raises the window and activates it.
  void Flash();

  std::function<void(int AResult, bool ACloseBox)> OnResult;
  QLabel* labCaption = nullptr;
  QLabel* labInfo = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* btnBackground = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  // The close box.
  void reject() override { OnResult(mrCancel, true); }
  // Esc is "Отмена" and does nothing when that button is not shown.
  void keyPressEvent(QKeyEvent* AEvent) override;

 private:
  QWidget* InfoPanel();
  QWidget* ButtonPanel(int AFlags);
  void FlashStep();

  QTimer FFlashTimer;
  int FFlashLeft = 0;
};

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
    if (!btnCancel->isHidden()) btnCancel->click();
    return;
  }
  QDialog::keyPressEvent(AEvent);
}

void TQtStatusWindow::Flash() {
  QApplication::alert(this, FlashToggles * FlashIntervalMs);
  raise();
  activateWindow();
  FFlashLeft = FlashToggles;
  if (FFlashTimer.isActive()) return;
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

namespace {

// The take-over of one window by the status windows in their own modal state:
// installed on the window once however many took it over, with the count in the
// window's property TakeOverCountProperty. It swallows mouse presses and the window
// system's close requests, flashes the status window that took it over last and
// beeps; other events pass. A child of the window, so it goes with it.
class TTakeOverFilter : public QObject {
 public:
  static void Take(QWindow& AWindow, TQtStatusWindow& ATaker);
  static void Release(QWindow& AWindow, TQtStatusWindow& ATaker);

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  explicit TTakeOverFilter(QWindow& AWindow) : QObject(&AWindow) { setObjectName("takeOverFilter"); }
  static TTakeOverFilter* Installed(QWindow& AWindow);

  // One entry a take-over, in their order.
  std::vector<QPointer<TQtStatusWindow>> FTakers;
};

TTakeOverFilter* TTakeOverFilter::Installed(QWindow& AWindow) {
  return dynamic_cast<TTakeOverFilter*>(AWindow.findChild<QObject*>("takeOverFilter", Qt::FindDirectChildrenOnly));
}

void TTakeOverFilter::Take(QWindow& AWindow, TQtStatusWindow& ATaker) {
  TTakeOverFilter* Filter = Installed(AWindow);
  if (!Filter) {
    Filter = new TTakeOverFilter(AWindow);
    AWindow.installEventFilter(Filter);
  }
  Filter->FTakers.emplace_back(&ATaker);
  AWindow.setProperty(TakeOverCountProperty, static_cast<int>(Filter->FTakers.size()));
}

void TTakeOverFilter::Release(QWindow& AWindow, TQtStatusWindow& ATaker) {
  TTakeOverFilter* Filter = Installed(AWindow);
  if (!Filter) return;
  auto Taken = std::find(Filter->FTakers.rbegin(), Filter->FTakers.rend(), &ATaker);
  if (Taken == Filter->FTakers.rend()) return;
  Filter->FTakers.erase(std::next(Taken).base());
  if (!Filter->FTakers.empty()) {
    AWindow.setProperty(TakeOverCountProperty, static_cast<int>(Filter->FTakers.size()));
    return;
  }
  AWindow.removeEventFilter(Filter);
  AWindow.setProperty(TakeOverCountProperty, QVariant());
  delete Filter;
}

bool IsMousePress(QEvent::Type AType) {
  switch (AType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick: return true;
    default: return false;
  }
}

bool TTakeOverFilter::eventFilter(QObject*, QEvent* AEvent) {
  const bool CloseRequest = AEvent->type() == QEvent::Close && AEvent->spontaneous();
  if (!IsMousePress(AEvent->type()) && !CloseRequest) return false;
  auto Taker = std::find_if(FTakers.rbegin(), FTakers.rend(), [](const auto& T) { return !T.isNull(); });
  if (Taker == FTakers.rend()) return false;
  AEvent->ignore();
  (*Taker)->Flash();
  QApplication::beep();
  return true;
}

// Hides a window shown application-modal and makes it modeless again, also when
// the wait for its result raises.
class TModalShowing {
 public:
  explicit TModalShowing(QWidget& AWindow) : FWindow(AWindow) {}
  ~TModalShowing() {
    FWindow.hide();
    FWindow.setWindowModality(Qt::NonModal);
  }
  TModalShowing(const TModalShowing&) = delete;
  TModalShowing& operator=(const TModalShowing&) = delete;

 private:
  QWidget& FWindow;
};

}  // namespace

TQtStatusForm::TQtStatusForm(int AFlags) : TStatusFormBase(AFlags), FWindow(std::make_unique<TQtStatusWindow>(AFlags)) {
  FWindow->OnResult = [this](int AResult, bool ACloseBox) { WindowResult(AResult, ACloseBox); };
  FWindow->labCaption->setText(QString::fromStdString(GetCaption()));
  FWindow->labInfo->setText(QString::fromStdString(GetInfo()));
  ShowBar();
}

TQtStatusForm::~TQtStatusForm() {
  ReleaseWindows();
  Close();
  FWindow->hide();
}

QWidget* TQtStatusForm::Window() const { return FWindow.get(); }

void TQtStatusForm::SetCaption(const std::string& AValue) {
  TStatusFormBase::SetCaption(AValue);
  FWindow->labCaption->setText(QString::fromStdString(AValue));
}

void TQtStatusForm::SetInfo(const std::string& AValue) {
  TStatusFormBase::SetInfo(AValue);
  FWindow->labInfo->setText(QString::fromStdString(AValue));
}

void TQtStatusForm::SetProgressMode(bool AValue) {
  TStatusFormBase::SetProgressMode(AValue);
  ShowBar();
}

void TQtStatusForm::SetMax(int AValue) {
  TStatusFormBase::SetMax(AValue);
  ShowBar();
}

void TQtStatusForm::SetPosition(int AValue) {
  TStatusFormBase::SetPosition(AValue);
  ShowBar();
}

// The busy animation is the range 0..0; a position is kept within 0..max, and an
// empty range shows an empty bar rather than the animation.
void TQtStatusForm::ShowBar() {
  QProgressBar& Bar = *FWindow->ProgressBar;
  if (!GetProgressMode()) {
    Bar.setRange(0, 0);
    return;
  }
  const int Max = std::max(GetMax(), 0);
  Bar.setRange(0, std::max(Max, 1));
  Bar.setValue(std::clamp(GetPosition(), 0, Max));
}

void TQtStatusForm::ShowWindow() {
  FWindow->show();
  FWindow->raise();
  FWindow->activateWindow();
}

int TQtStatusForm::ShowModal() {
  FWindow->hide();  // the modality of a visible window cannot change
  FWindow->setWindowModality(Qt::ApplicationModal);
  TModalShowing Showing(*FWindow);
  ShowWindow();
  return TStatusFormBase::ShowModal();
}

void TQtStatusForm::Show() {
  TStatusFormBase::Show();
  ShowWindow();
}

void TQtStatusForm::Hide() {
  TStatusFormBase::Hide();
  FWindow->hide();
}

void TQtStatusForm::Close() {
  TStatusFormBase::Close();
  if (!Visible()) FWindow->hide();
}

void TQtStatusForm::WindowResult(int AResult, bool ACloseBox) {
  if (InModalState())
    FModalResult = AResult;
  else if (ACloseBox)
    Close();
}

void TQtStatusForm::setModal() {
  for (QWindow* Window : QGuiApplication::topLevelWindows()) {
    if (!Window->isVisible() || Window == FWindow->windowHandle()) continue;
    TTakeOverFilter::Take(*Window, *FWindow);
    FWindowList.emplace_back(Window);
  }
  TStatusFormBase::setModal();
  ShowWindow();
}

void TQtStatusForm::ReleaseWindows() {
  for (const QPointer<QWindow>& Window : FWindowList)
    if (Window) TTakeOverFilter::Release(*Window, *FWindow);
  FWindowList.clear();
}

void TQtStatusForm::unsetModal() {
  ReleaseWindows();
  TStatusFormBase::unsetModal();
}
