/*
 * Joins the state of a status job, which TStatusFormBase keeps, to the Qt window that shows it. A
 * setter stores its value through the base class first and then updates the label or the bar.
 * Answers travel the other way: the window calls OnResult, and WindowResult turns that into a
 * modal result or a close. ShowModal makes the window application-modal for the length of the
 * wait, while setModal records the visible windows it takes over so that ReleaseWindows can give
 * them back.
 */
#include "QtStatusForm.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QLabel>
#include <QWindow>

#include <algorithm>

#include "ui/qt/QtStatusWindow.h"
#include "ui/qt/QtWindowTakeOver.h"

namespace {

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
  // Must be set before the window can be used: its buttons and close box call OnResult without
  // checking that it is filled.
  FWindow->OnResult = [this](int AResult, bool ACloseBox) { WindowResult(AResult, ACloseBox); };
  FWindow->labCaption->setText(QString::fromStdString(GetCaption()));
  FWindow->labInfo->setText(QString::fromStdString(GetInfo()));
  ShowBar();
}

TQtStatusForm::~TQtStatusForm() {
  // The take-overs are looked up by the address of FWindow, so they end while that window still
  // exists.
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
  // Raising a negative max to 0 also keeps the bounds of std::clamp in order. With max 200,
  // position 250 shows as 200; with max 0, position 5 gives the range 0..1 and the value 0.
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
  // Outside a modal state only the close box has an effect; a button's result is dropped.
  if (InModalState())
    FModalResult = AResult;
  else if (ACloseBox)
    Close();
}

void TQtStatusForm::setModal() {
  for (QWindow* Window : QGuiApplication::topLevelWindows()) {
    if (!Window->isVisible() || Window == FWindow->windowHandle()) continue;
    TakeOverWindow(*Window, *FWindow);
    // A second setModal adds a second entry for a window, and ReleaseWindows makes one release per
    // entry, so the counts stay matched.
    FWindowList.emplace_back(Window);
  }
  TStatusFormBase::setModal();
  ShowWindow();
}

void TQtStatusForm::ReleaseWindows() {
  for (const QPointer<QWindow>& Window : FWindowList)
    if (Window) ReleaseWindow(*Window, *FWindow);
  FWindowList.clear();
}

void TQtStatusForm::unsetModal() {
  ReleaseWindows();
  TStatusFormBase::unsetModal();
}
