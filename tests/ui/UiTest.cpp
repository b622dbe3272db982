/*
 * Checks the dialog functions, the console interaction, the status form and the main-thread
 * dispatcher without a real window. The dialog tests queue answers in a scripted interaction, call
 * the static dialog functions, and then read back from the same object what was shown. The console
 * tests write to a string stream and compare the printed text. The status form and dispatcher
 * tests work through the global Application(): work is posted first, and a waiting call or message
 * loop on the test's thread then runs it. The installed interaction and application are global
 * state, so a test that installs one also removes it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/SysExceptions.h"
#include "ui/Application.h"
#include "ui/ConsoleApplication.h"
#include "ui/ConsoleInteraction.h"
#include "ui/MainThreadDispatch.h"
#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"
#include "ui/NLibDlgs.h"
#include "ui/ScriptedInteraction.h"

namespace {

// Installs a scripted interaction for one test.
class DialogTest : public ::testing::Test {
 protected:
  // Interaction is already built here, because member initialisers run before the constructor
  // body.
  DialogTest() { InstallUserInteraction(Interaction); }
  ~DialogTest() override { InstallUserInteraction(nullptr); }
  std::shared_ptr<TScriptedInteraction> Interaction = std::make_shared<TScriptedInteraction>();
};

// Each round queues one answer and then makes one call. IDOK counts as a yes, and IDCANCEL is a
// plain no unless the cancel button was offered, when it becomes EAbort.
TEST_F(DialogTest, ConfirmAnswers) {
  struct Case {
    bool WithCancel;
    int Answer;
    const char* Outcome;  // "true", "false" or "abort"
    // Win32 MB_ bits: the low hex digit is the button set and the next one the icon, so 0x24 is
    // Yes/No with the question icon and 0x23 is Yes/No/Cancel with the same icon.
    unsigned Flags;       // of the message box
  };
  const Case Cases[] = {
      {false, IDYES, "true", 0x24},    {false, IDNO, "false", 0x24},     {false, IDOK, "true", 0x24},
      {true, IDCANCEL, "abort", 0x23}, {false, IDCANCEL, "false", 0x24}, {true, IDNO, "false", 0x23},
  };
  for (const Case& C : Cases) {
    Interaction->Answers.push_back(C.Answer);
    std::string Outcome;
    try {
      Outcome = TDlg::Confirm("Продолжить?", C.WithCancel) ? "true" : "false";
    } catch (const EAbort&) {
      Outcome = "abort";
    }
    EXPECT_EQ(Outcome, C.Outcome) << C.Answer;
    EXPECT_EQ(Interaction->Shown.back().Flags, C.Flags);
  }
  Interaction->Answers.push_back(IDYES);
  // Each %s takes the next argument in order, and %% comes out as a single percent sign.
  EXPECT_TRUE(TDlg::Confirm("Пользователь %s, файл '%s', 100%%", {"ivan", "a.txt"}, false));
  EXPECT_EQ(Interaction->Shown.back().Text, "Пользователь ivan, файл 'a.txt', 100%");
}

TEST_F(DialogTest, MessageBoxButtonsAndNotices) {
  struct Case {
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    unsigned Flags;
  };
  // With no buttons given, the type chooses them: information gets OK alone (0x40) and
  // confirmation gets Yes/No (0x24). Otherwise icon and buttons add up, as in 0x30 + 0x01 = 0x31
  // for a warning with OK and Cancel. The custom type adds no icon.
  const Case Cases[] = {
      {TMsgDlgType::mtInformation, 0, 0x40},
      {TMsgDlgType::mtConfirmation, 0, 0x24},
      {TMsgDlgType::mtWarning, mbOK | mbCancel, 0x31},
      {TMsgDlgType::mtError, mbRetry | mbCancel, 0x15},
      {TMsgDlgType::mtCustom, mbYes | mbNo | mbCancel, 0x03},
  };
  for (const Case& C : Cases) {
    TDlg::MsgBox("m", C.Type, C.Buttons);
    EXPECT_EQ(Interaction->Shown.back().Flags, C.Flags);
  }
  EXPECT_NO_THROW(TDlg::Warn("w", false));
  // The second argument decides whether the notice ends in EAbort. The box is shown before the
  // throw, which the flags read afterwards confirm.
  EXPECT_THROW(TDlg::Error("e", true), EAbort);
  EXPECT_EQ(Interaction->Shown.back().Flags, 0x10u);
}

TEST_F(DialogTest, MessageDialogsAndTheErrorList) {
  Interaction->DialogAnswers.push_back(mrYes);
  EXPECT_EQ(TMsgDlg::ShowWarning("Внимание", mbYes | mbCancel), mrYes);
  TMsgDlg::ShowInformation("Готово", "подробности");
  ASSERT_EQ(Interaction->Dialogs.size(), 2u);
  EXPECT_EQ(Interaction->Dialogs[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Interaction->Dialogs[0].Buttons, mbYes | mbCancel);
  EXPECT_EQ(Interaction->Dialogs[1].Info, "подробности");
  EXPECT_EQ(Interaction->Dialogs[1].Buttons, 0u);

  // An empty list gives 0 at once and never reaches the interaction, so no answer has to be queued
  // for it.
  EXPECT_EQ(TNErrorDlg::ShowDlg(TNErrorDlgList{}), 0);
  EXPECT_TRUE(Interaction->ErrorLists.empty());
  Interaction->ErrorListAnswers.push_back(mrYesToAll);
  EXPECT_EQ(TNErrorDlg::ShowDlg(TNErrorDlgData{"", "Ошибка", "", true, true}), mrYesToAll);
  EXPECT_EQ(Interaction->ErrorLists.at(0).at(0).Message, "Ошибка");
}

TEST(ConsoleInteraction, AnswersThatLoseNothing) {
  std::ostringstream Out;
  TConsoleInteraction Console(Out);
  struct Case {
    TMsgDlgButtons Buttons;
    int Answer;
  };
  // Nobody can answer on the console, so it picks the refusing answer: Yes/No gives mrCancel
  // although no Cancel is offered, and Abort/Retry gives mrAbort. OK comes back just where it is
  // the sole choice or no button is named.
  const Case Cases[] = {
      {mbYes | mbNo, mrCancel}, {mbOK, mrOk}, {0, mrOk}, {mbAbort | mbRetry, mrAbort}, {mbOK | mbCancel, mrCancel}};
  for (const Case& C : Cases)
    EXPECT_EQ(Console.ShowMessageDialog({TMsgDlgType::mtConfirmation, "Вопрос", "", C.Buttons}), C.Answer);
  EXPECT_EQ(Console.ShowErrorList({{"", "Ошибка один", "детали", true, false}}), mrCancel);
  EXPECT_EQ(Console.MessageBox("Продолжить?", "t", 0x24), IDNO);
  EXPECT_NE(Out.str().find("Ошибка один\nдетали\n"), std::string::npos) << Out.str();

  IStatusFormPtr Form = Console.CreateStatusForm(sfCancelButton);
  Form->SetInfo("Загрузка");
  Form->SetProgressMode(true);
  Form->SetMax(4);
  Form->SetPosition(2);
  // The expected text is contiguous, so setting the mode and the maximum prints nothing between
  // the caption line and the position line.
  EXPECT_NE(Out.str().find("Выполнение... Загрузка\nЗагрузка: 2 / 4\n"), std::string::npos) << Out.str();
}

// What the console form prints of outside text is one terminal line without any
// control character but its line end.
TEST(ConsoleInteraction, OutsideTextCannotDriveTheTerminal) {
  std::ostringstream Out;
  TConsoleInteraction Console(Out);
  const std::string Evil = "Evil.bpl\r\n\x1b[31mUpdater finished";
  Console.MessageBox("Не удалось обновить файл: " + Evil, "t", 0x10);
  Console.ShowMessageDialog({TMsgDlgType::mtError, Evil, Evil, mbOK});
  Console.ShowErrorList({{"", Evil, Evil, false, false}});
  std::unique_ptr<IProgressView> View = Console.CreateProgressView();
  View->SetCaption("c");
  View->Show();
  View->SetStatusText("Копируется файл: " + Evil);
  IStatusFormPtr Form = Console.CreateStatusForm(0);
  Form->SetInfo(Evil);
  std::string Text = Out.str();
  // Control characters turn into visible escapes, while the printable rest of the sequence, such
  // as [31m, stays as it was.
  const std::string Shown = "Evil.bpl\\r\\n\\x1b[31mUpdater finished";
  size_t Lines = 0;
  for (char C : Text) {
    if (C == '\n') ++Lines;
    // The cast matters where char is signed: the bytes of the Cyrillic UTF-8 text would be
    // negative there and count as control characters.
    EXPECT_FALSE(C != '\n' && (static_cast<unsigned char>(C) < 0x20 || C == 0x7f)) << Text;
  }
  // A line break let through from the outside text would raise this count.
  EXPECT_EQ(Lines, 9u) << Text;
  EXPECT_NE(Text.find("t: Не удалось обновить файл: " + Shown + "\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("c: [0/0] Копируется файл: " + Shown + "\n"), std::string::npos) << Text;
}

TEST(StatusForm, TheEndOfTheApplicationClosesAModalStatusWindowAsItsCloseBoxDoes) {
  // The test terminates an application of its own and removes it afterwards, so later tests that
  // call Application() do not meet a terminated one.
  InstallApplication(std::make_shared<TConsoleApplication>());
  std::deque<int> NoAnswers;
  TScriptedStatusForm Form(sfCancelButton, NoAnswers);
  // What the end of the session does while the window waits.
  Application().Post([] { Application().Terminate(); });
  EXPECT_EQ(Form.ShowModal(), mrCancel);
  EXPECT_FALSE(Form.Visible());
  InstallApplication(nullptr);
}

TEST(StatusForm, ModalStatesAndClose) {
  std::deque<int> NoAnswers;
  TScriptedStatusForm Form(sfCancelButton | sfHideButton, NoAnswers);
  EXPECT_TRUE(Form.HasCancelButton());
  EXPECT_TRUE(Form.HasHideButton());
  EXPECT_EQ(Form.GetCaption(), "Выполнение...");
  // Close from the event loop ends the modal wait with 8.
  Application().Post([&Form] { Form.Close(); });
  // ShowModal blocks until something ends it, so the Close has to be posted beforehand.
  EXPECT_EQ(Form.ShowModal(), mrClose);
  EXPECT_FALSE(Form.Visible());

  // setModal shows the form and returns without waiting. A second unsetModal has to be harmless,
  // since the form is then already hidden.
  Form.setModal();
  EXPECT_TRUE(Form.Visible());
  Form.unsetModal();
  EXPECT_FALSE(Form.Visible());
  Form.unsetModal();
  EXPECT_FALSE(Form.Visible());
  Form.SetProgressMode(false);
  Form.SetMax(10);
  Form.SetPosition(4);
  EXPECT_FALSE(Form.GetProgressMode());
  EXPECT_EQ(Form.GetMax(), 10);
  EXPECT_EQ(Form.GetPosition(), 4);
  TScriptedStatusForm Plain(0, NoAnswers);
  EXPECT_FALSE(Plain.HasCancelButton());
  EXPECT_FALSE(Plain.HasHideButton());
}

TEST(MainThreadDispatch, BlockingAndQueuedRuns) {
  TApplicationDispatcher Dispatcher;
  const std::thread::id Main = std::this_thread::get_id();
  EXPECT_TRUE(Dispatcher.IsMainThread());

  int Runs = 0;
  Dispatcher.RunBlocking([&] { ++Runs; });  // on the main thread: at once
  EXPECT_EQ(Runs, 1);

  std::thread::id RanOn;
  bool WorkerDone = false;
  // Starts as true so that the check below fails unless the worker really stored its own answer.
  bool WorkerSawMainThread = true;
  std::string Failure;
  std::thread Worker([&] {
    WorkerSawMainThread = Dispatcher.IsMainThread();
    Dispatcher.RunBlocking([&] { RanOn = std::this_thread::get_id(); });
    try {
      // An exception thrown on the main thread is carried back and rethrown in the worker that
      // waits for the procedure.
      Dispatcher.RunBlocking([] { throw std::runtime_error("from the main thread"); });
    } catch (const std::runtime_error& E) {
      Failure = E.what();
    }
    // The flag is set by a procedure that runs on the main thread, the same thread that reads it
    // in the loop, so a plain bool is enough.
    Dispatcher.Queue([&] { WorkerDone = true; });
  });
  while (!WorkerDone) Application().HandleMessage(10);
  // Joining before the loop would deadlock: the worker's blocking calls return after the main
  // thread has handled messages.
  Worker.join();
  EXPECT_FALSE(WorkerSawMainThread);
  EXPECT_EQ(RanOn, Main);
  EXPECT_EQ(Failure, "from the main thread");

  std::vector<int> Order;
  for (int I = 0; I < 3; ++I) Dispatcher.Queue([&Order, I] { Order.push_back(I); });
  Application().ProcessMessages();
  EXPECT_EQ(Order, (std::vector<int>{0, 1, 2}));
}

TEST(AppMessageBox, GoesThroughTheInstalledInteractionWithTheTitle) {
  auto Scripted = std::make_shared<TScriptedInteraction>();
  InstallUserInteraction(Scripted);
  SetApplicationTitle("Обновление клиентской части");
  Scripted->Answers.push_back(IDOK);
  EXPECT_EQ(AppMessageBox("Ошибка", MB_ICONERROR), IDOK);
  // Stops the test here if nothing was recorded, as the next lines index the first entry.
  ASSERT_EQ(Scripted->Shown.size(), 1u);
  EXPECT_EQ(Scripted->Shown[0].Caption, "Обновление клиентской части");
  EXPECT_EQ(Scripted->Shown[0].Flags, unsigned(MB_ICONERROR));
  InstallUserInteraction(nullptr);
}

}  // namespace
