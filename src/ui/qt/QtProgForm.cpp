#include "QtProgForm.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include <algorithm>

// The window: fixed controls on a fixed client area. A dialog, so that it is centred
// on the screen when shown; Esc does not close it, it has no button to do so.
class TQtProgressWindow : public QDialog {
 public:
  TQtProgressWindow();

  QLabel* StatusLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;

 protected:
  void reject() override {}
};

TQtProgressWindow::TQtProgressWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  QFont Font("Sans Serif");
  Font.setPixelSize(14);
  setFont(Font);
  setFixedSize(490, 58);

  auto* Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(10, 10, 40, 40);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName("StatusLabel");
  StatusLabel->setGeometry(60, 6, 424, 20);
  StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setGeometry(59, 34, 425, 16);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
}

TQtProgressView::TQtProgressView() : FWindow(std::make_unique<TQtProgressWindow>()) {}

TQtProgressView::~TQtProgressView() { FWindow->hide(); }

QWidget* TQtProgressView::Window() const { return FWindow.get(); }

void TQtProgressView::SetCaption(const std::string& ACaption) {
  FWindow->setWindowTitle(QString::fromStdString(ACaption));
}

void TQtProgressView::SetStatusText(const std::string& AText) {
  FWindow->StatusLabel->setText(QString::fromStdString(AText));
}

// A position is kept within 0..max, and an empty range shows an empty bar rather
// than the busy animation.
void TQtProgressView::SetProgress(int APosition, int AMax) {
  const int Max = std::max(AMax, 0);
  FWindow->ProgressBar->setRange(0, std::max(Max, 1));
  FWindow->ProgressBar->setValue(std::clamp(APosition, 0, Max));
}

void TQtProgressView::Show() { FWindow->show(); }

void TQtProgressView::Repaint() {
  FWindow->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}
