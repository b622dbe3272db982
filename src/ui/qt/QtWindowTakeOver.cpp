/*
 * Blocks a window by means of an event filter that holds a list of the status windows which took
 * it over. Take creates the filter on the first take-over and Release deletes it with the last
 * entry, both keeping the count property in step with the list. While entries exist, the filter
 * consumes presses and outside close requests and flashes the newest taker that is still alive.
 */
#include "QtWindowTakeOver.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "ui/qt/QtStatusWindow.h"

namespace {

// The filter of a taken window; a child of the window, so it goes with it.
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
  // The filter class has no Q_OBJECT macro, so findChild cannot search for its type; it is found
  // by its object name and then cast.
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
  // The search runs from the back, and base() of the next reverse position is the forward iterator
  // to the entry found. With the takers first, second, first, releasing the first removes the
  // entry at index 2.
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
  // Only a close that comes from the window system is spontaneous; the program's own close calls
  // pass.
  const bool CloseRequest = AEvent->type() == QEvent::Close && AEvent->spontaneous();
  if (!IsMousePress(AEvent->type()) && !CloseRequest) return false;
  // Takers destroyed without a release are null and skipped. If none is left, the event goes
  // through to the window.
  auto Taker = std::find_if(FTakers.rbegin(), FTakers.rend(), [](const auto& T) { return !T.isNull(); });
  if (Taker == FTakers.rend()) return false;
  AEvent->ignore();
  (*Taker)->Flash();
  QApplication::beep();
  return true;
}

}  // namespace

void TakeOverWindow(QWindow& AWindow, TQtStatusWindow& ATaker) { TTakeOverFilter::Take(AWindow, ATaker); }

void ReleaseWindow(QWindow& AWindow, TQtStatusWindow& ATaker) { TTakeOverFilter::Release(AWindow, ATaker); }
