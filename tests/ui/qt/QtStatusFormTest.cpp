/*
 * Checks the Qt status form, its take-over of the program's other windows, and the progress
 * window. ShowModal waits in the event loop, so timers set beforehand act on the form from inside
 * the wait. setModal returns at once and instead puts a filter on the other windows, which
 * swallows their mouse presses until unsetModal; a count on each window lets several forms do this
 * at the same time. The helpers send presses as the window system would and read that count and
 * filter. The last test goes through TProgForm and the installed interaction to the actual window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>

#include "ui/Application.h"
#include "ui/Prog_Form.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtInteraction.h"
#include "ui/qt/QtStatusForm.h"
#include "ui/qt/QtWindowTakeOver.h"

namespace {

// The Qt application object, so that waiting forms handle Qt's events.
class QtStatusFormTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallApplication(std::make_shared<TQtApplication>()); }
  void TearDown() override {
    // Drops the interaction as well, which the progress window test installs.
    InstallUserInteraction(nullptr);
    InstallApplication(nullptr);
  }
};

// Non-client presses are those on the window's frame, such as its title bar.
bool IsPress(QEvent::Type AType) {
  return AType == QEvent::MouseButtonPress || AType == QEvent::MouseButtonDblClick ||
         AType == QEvent::NonClientAreaMouseButtonPress;
}

// Another window of the program, shown; counts the mouse presses that reach it.
class TOtherWindow : public QWidget {
 public:
  // Showing the window creates its native QWindow. Press, TakeOvers and Filters use
  // windowHandle(), which is null before that.
  TOtherWindow() {
    resize(200, 100);
    show();
  }
  int Presses = 0;

 protected:
  // Counts in event() because QWidget has no press handler of its own for non-client presses. The
  // event is still passed on to the base class.
  bool event(QEvent* AEvent) override {
    if (IsPress(AEvent->type())) ++Presses;
    return QWidget::event(AEvent);
  }
};

// A mouse press on the window as the window system delivers it: to the window,
// which passes it to the widget under the pointer.
void Press(QWidget& AWindow, QEvent::Type AType = QEvent::MouseButtonPress) {
  const QPointF At(10, 10);
  QMouseEvent Event(AType, At, At, AWindow.mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // Sent to the QWindow and not to the widget, since the take-over filter sits on the QWindow;
  // sending to the widget would go round it.
  QApplication::sendEvent(AWindow.windowHandle(), &Event);
}

// A window that is not taken has no such property, and the invalid value reads as 0.
int TakeOvers(const QWidget& AWindow) { return AWindow.windowHandle()->property(TakeOverCountProperty).toInt(); }

qsizetype Filters(const QWidget& AWindow) {
  return AWindow.windowHandle()->findChildren<QObject*>("takeOverFilter", Qt::FindDirectChildrenOnly).size();
}

template <typename T>
T* Control(const TQtStatusForm& AForm, const char* AName) {
  return AForm.Window()->findChild<T*>(AName);
}

// The captions a window has had, in order.
class TCaptions : public QObject {
 public:
  explicit TCaptions(QWidget& AWindow) { AWindow.installEventFilter(this); }
  std::vector<std::string> Seen;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // Qt sends this event after the title has changed, so windowTitle() already gives the new
    // caption. Returning false lets the window handle the event too.
    if (AEvent->type() == QEvent::WindowTitleChange)
      Seen.push_back(static_cast<QWidget*>(AWatched)->windowTitle().toStdString());
    return false;
  }
};

// Handles events until ADone or, when it never comes, for AMs milliseconds.
void HandleUntil(const std::function<bool()>& ADone, int AMs = 5000) {
  // The condition is tested before the first wait, so one that already holds returns at once.
  // Running out of time is not reported, so callers check the outcome themselves.
  QElapsedTimer Elapsed;
  Elapsed.start();
  while (!ADone() && !Elapsed.hasExpired(AMs)) Application().HandleMessage(50);
}

TEST_F(QtStatusFormTest, TheFlagsChooseTheButtons) {
  struct Case {
    int Flags;
    bool Hide;
    bool Cancel;
  };
  // The value 3 is both button flags together.
  const Case Cases[] = {{0, false, false}, {sfCancelButton, false, true}, {sfHideButton, true, false}, {3, true, true}};
  for (const Case& C : Cases) {
    TQtStatusForm Form(C.Flags);
    EXPECT_EQ(!Control<QPushButton>(Form, "btnBackground")->isHidden(), C.Hide) << C.Flags;
    EXPECT_EQ(!Control<QPushButton>(Form, "btnCancel")->isHidden(), C.Cancel) << C.Flags;
    EXPECT_EQ(Control<QLabel>(Form, "labCaption")->text().toStdString(), "Выполнение...");
    EXPECT_EQ(Form.Window()->windowTitle().toStdString(), "Статус");
  }
}

TEST_F(QtStatusFormTest, TheMarqueeKeepsMaxAndPositionForThePositionModeThatFollows) {
  TQtStatusForm Form(0);
  auto* Bar = Control<QProgressBar>(Form, "ProgressBar");
  Form.SetProgressMode(true);
  Form.SetMax(50);
  Form.SetPosition(20);
  EXPECT_EQ(Bar->maximum(), 50);
  EXPECT_EQ(Bar->value(), 20);
  Form.SetProgressMode(false);
  Form.SetMax(80);
  Form.SetPosition(30);
  EXPECT_FALSE(Form.GetProgressMode());
  EXPECT_EQ(Bar->minimum(), 0);
  // Minimum and maximum both 0 is how a QProgressBar shows its busy state. The form therefore has
  // to keep 80 and 30 itself and put them back when the position mode returns.
  EXPECT_EQ(Bar->maximum(), 0) << "the busy animation";
  EXPECT_EQ(Form.GetMax(), 80);
  EXPECT_EQ(Form.GetPosition(), 30);
  Form.SetProgressMode(true);
  EXPECT_EQ(Bar->maximum(), 80);
  EXPECT_EQ(Bar->value(), 30);
}

TEST_F(QtStatusFormTest, ShowModalGivesTheResultOfWhatEndsIt) {
  struct Case {
    const char* What;
    int Flags;
    std::function<void(TQtStatusForm&)> End;
    int Result;
  };
  const auto Esc = [](TQtStatusForm& AForm) {
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(AForm.Window(), &Key);
  };
  const Case Cases[] = {
      {"Скрыть", 3, [](TQtStatusForm& F) { Control<QPushButton>(F, "btnBackground")->click(); }, mrOk},
      {"Отмена", 3, [](TQtStatusForm& F) { Control<QPushButton>(F, "btnCancel")->click(); }, mrCancel},
      {"Esc", 3, Esc, mrCancel},
      {"the close box", 0, [](TQtStatusForm& F) { F.Window()->close(); }, mrCancel},
      {"Close", 3, [](TQtStatusForm& F) { F.Close(); }, mrClose},
      {"Esc without Отмена, then Close", sfHideButton,
       [&](TQtStatusForm& F) {
         // Without a cancel button Esc must not end the wait. If it did, the result would be
         // mrCancel and not the mrClose of the call that follows.
         Esc(F);
         F.Close();
       },
       mrClose},
  };
  for (const Case& C : Cases) {
    TQtStatusForm Form(C.Flags);
    bool ShownModal = false;
    // A zero timer fires once ShowModal handles events, so the form is looked at and ended during
    // the wait. The window as context object drops the timers with the form, so the late one
    // cannot reach a destroyed form in the next round.
    QTimer::singleShot(0, Form.Window(), [&] {
      ShownModal = Form.Window()->isVisible() && Form.Window()->isModal();
      C.End(Form);
    });
    // Ends a wait that the case failed to end.
    QTimer::singleShot(5000, Form.Window(), [&] { Form.Close(); });
    EXPECT_EQ(Form.ShowModal(), C.Result) << C.What;
    // Stays false if the timer never ran, so this also proves that the case was really carried out
    // during the wait.
    EXPECT_TRUE(ShownModal) << C.What;
    EXPECT_FALSE(Form.Window()->isVisible()) << C.What;
    EXPECT_FALSE(Form.Window()->isModal()) << C.What;
  }
}

TEST_F(QtStatusFormTest, APressOnAnotherWindowIsSwallowedWhileModalAndFlashesTheStatusWindow) {
  const QEvent::Type Presses[] = {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick,
                                  QEvent::NonClientAreaMouseButtonPress};
  for (QEvent::Type Type : Presses) {
    TOtherWindow Other;
    // A press before the take-over shows that the helper does reach the window; without this, an
    // unchanged count later would prove nothing.
    Press(Other, Type);
    ASSERT_EQ(Other.Presses, 1) << Type << ": a press reaches a window that is not taken";
    TQtStatusForm Form(3);
    Form.setModal();
    EXPECT_TRUE(Form.Window()->isVisible());
    // Installed after the form is shown, so what it records comes from the flashing alone.
    TCaptions Captions(*Form.Window());
    Press(Other, Type);
    EXPECT_EQ(Other.Presses, 1) << Type;
    // One flash is a blank caption followed by the real one, so four flashes make eight changes.
    HandleUntil([&] { return Captions.Seen.size() >= 8; });
    HandleUntil([] { return false; }, 300);  // time for a toggle too many
    EXPECT_EQ(Captions.Seen,
              (std::vector<std::string>{" ", "Статус", " ", "Статус", " ", "Статус", " ", "Статус"}))
        << Type << ": four flashes";
    Form.unsetModal();
    EXPECT_FALSE(Form.Window()->isVisible());
    Press(Other, Type);
    // The swallowed press is not delivered later: the count goes from 1 to 2 with the new press
    // alone.
    EXPECT_EQ(Other.Presses, 2) << Type;
  }
}

TEST_F(QtStatusFormTest, NestedSetModalTakesAWindowOnceAndTheLastUnsetModalGivesItBack) {
  TOtherWindow Other;
  TQtStatusForm First(3);
  TQtStatusForm Second(3);
  First.setModal();
  EXPECT_EQ(TakeOvers(Other), 1);
  Second.setModal();
  // The second form raises the count to 2 but adds no second filter. It also takes the first
  // form's window, yet never its own.
  EXPECT_EQ(TakeOvers(Other), 2);
  EXPECT_EQ(Filters(Other), 1);
  EXPECT_EQ(TakeOvers(*First.Window()), 1) << "the first status window is taken by the second";
  EXPECT_EQ(Filters(*Second.Window()), 0);

  // Lowers the count on the other window from 2 to 1, so its filter stays and presses are still
  // swallowed. The first form's window was held by the second form alone and is freed.
  Second.unsetModal();
  EXPECT_EQ(TakeOvers(Other), 1);
  EXPECT_EQ(Filters(Other), 1);
  EXPECT_EQ(Filters(*First.Window()), 0);
  Press(Other);
  EXPECT_EQ(Other.Presses, 0);

  First.unsetModal();
  EXPECT_EQ(Filters(Other), 0);
  // The property has to be removed, not left at 0. TakeOvers would read 0 in both cases, so the
  // test asks for validity.
  EXPECT_FALSE(Other.windowHandle()->property(TakeOverCountProperty).isValid());
  Press(Other);
  EXPECT_EQ(Other.Presses, 1);
}

TEST_F(QtStatusFormTest, ASecondUnsetModalOnlyClosesTheWindow) {
  TOtherWindow Other;
  TQtStatusForm First(3);
  TQtStatusForm Second(3);
  First.setModal();
  First.unsetModal();
  Second.setModal();
  First.Show();
  // The first form no longer holds a take-over, so this call may close its window but must not
  // lower the count that belongs to the second form.
  First.unsetModal();
  EXPECT_FALSE(First.Window()->isVisible());
  EXPECT_EQ(TakeOvers(Other), 1) << "the take-over of the second window stays";
  Second.unsetModal();
  EXPECT_EQ(Filters(Other), 0);
}

TEST_F(QtStatusFormTest, DestroyingAFormInItsModalStateGivesTheWindowsBack) {
  TOtherWindow Other;
  auto Form = std::make_unique<TQtStatusForm>(3);
  Form->setModal();
  // The destructor has to undo the take-over, or the other window would stay deaf to the mouse
  // with no form left to free it.
  Form.reset();
  EXPECT_EQ(Filters(Other), 0);
  Press(Other);
  EXPECT_EQ(Other.Presses, 1);
}

// The shown top-level window that has a control of the name, or nullptr.
QWidget* ShownWindowWith(const char* AControl) {
  // Hidden windows are passed over, so a window that exists but is not shown counts as absent.
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (Window->isVisible() && Window->findChild<QWidget*>(AControl)) return Window;
  return nullptr;
}

TEST_F(QtStatusFormTest, TheProgressWindowHasItsLayoutAndShowsWhatTheRunSets) {
  // Has to come before the form is made, as the interaction supplies the Qt window behind it.
  InstallUserInteraction(std::make_shared<TQtInteraction>());
  {
    // The inner scope destroys the form before the last check. Caption, maximum and text are set
    // before Show and must still appear in the window.
    TProgForm Form;
    Form.SetCaption("Обновление файлов программы");
    Form.SetMax(120);
    Form.SetStatusText("Процесс обновления..");
    Form.Show();
    QWidget* Window = ShownWindowWith("StatusLabel");
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->size(), QSize(490, 58));
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Without a close button on its frame, the window cannot be closed from there in the middle of
    // a run.
    EXPECT_FALSE(Window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Window->findChild<QWidget*>("Image1")->geometry(), QRect(10, 10, 40, 40));
    EXPECT_EQ(Window->findChild<QWidget*>("StatusLabel")->geometry(), QRect(60, 6, 424, 20));
    EXPECT_EQ(Window->findChild<QWidget*>("ProgressBar")->geometry(), QRect(59, 34, 425, 16));

    Form.SetStatus("Копируется файл: Reports\\Sales.frx");
    EXPECT_EQ(Window->windowTitle().toStdString(), "Обновление файлов программы");
    EXPECT_EQ(Window->findChild<QLabel*>("StatusLabel")->text().toStdString(), "Копируется файл: Reports\\Sales.frx");
    auto* Bar = Window->findChild<QProgressBar*>("ProgressBar");
    EXPECT_EQ(Bar->maximum(), 120);
    // The position is 1 after one SetStatusText and one SetStatus: setting the text leaves the bar
    // alone, while SetStatus also moves it on by one step.
    EXPECT_EQ(Bar->value(), 1);
  }
  EXPECT_EQ(ShownWindowWith("StatusLabel"), nullptr) << "the window goes with the form";
}

}  // namespace
