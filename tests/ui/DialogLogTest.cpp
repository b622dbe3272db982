/*
 * Checks what the log says about messages shown to the user. The fixture sends the log to a
 * temporary folder and installs a scripted user, the test shows dialogs of several kinds, and
 * LogLines reads back the text to compare.
 */
#include "ui/DialogLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"
#include "ui/NLibDlgs.h"
#include "ui/ScriptedInteraction.h"

namespace {

// A log of its own and a scripted user who answers.
class DialogLogTest : public ::testing::Test {
 protected:
  // LogFolder is a global, so its value is saved here and put back by the destructor. The
  // destructor's body runs before the members go, so neither the log nor the installed user still
  // refers to this fixture when Dir and User are destroyed.
  DialogLogTest() : FSavedFolder(LogFolder) {
    LogFolder = Dir.Path() + "/";
    InstallUserInteraction(User);
  }
  ~DialogLogTest() override {
    InstallUserInteraction(nullptr);
    LogFolder = FSavedFolder;
  }

  // The log's lines without their time stamps.
  std::vector<std::string> LogLines() {
    std::vector<std::string> Lines;
    std::string Text = ReadFile(Dir / LogFileName());
    // A last line without "\r\n" is left out.
    for (size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
      std::string Line = Text.substr(Start, End - Start);
      // Cuts after the second space: in "d t text" the spaces are at 1 and 3, so the text starts
      // at 4. With fewer than two spaces the search gives npos, npos + 1 is 0, and the line stays
      // whole.
      Lines.push_back(Line.substr(Line.find(' ', Line.find(' ') + 1) + 1));
    }
    return Lines;
  }

  TTempDir Dir;
  std::shared_ptr<TScriptedInteraction> User = std::make_shared<TScriptedInteraction>();

 private:
  std::string FSavedFolder;
};

TEST_F(DialogLogTest, EachShownMessageIsOneLogLineWithTheAnswerToAQuestion) {
  // Each kind of dialog takes its answer from its own queue, filled before the dialog is shown.
  // The mrYes for the second warning is queued after the first, which has just OK and logs no
  // answer.
  User->Answers.push_back(IDNO);
  EXPECT_FALSE(TDlg::Confirm("Нет соединения с сервером приложений.\r\rПопробовать восстановить?", false));
  TMsgDlg::ShowWarning("Сервер будет остановлен в 22:00", mbOK);
  User->DialogAnswers.push_back(mrYes);
  TMsgDlg::ShowWarning("Продолжить?", mbYes | mbCancel);
  User->ErrorListAnswers.push_back(mrYes);
  TNErrorDlg::ShowDlg(TNErrorDlgData{"", "Нарушено ограничение", "", true, false});
  TMsgDlg::ShowException(ENError("x", "Сбой\nзадачи", "подробно", 100));
  AppMessageBox("Процесс обновления завершен", MB_ICONINFORMATION);
  // Line breaks inside a message become one space, even the double "\r\r", so a message stays on
  // one line.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "Сообщение (вопрос): Нет соединения с сервером приложений. Попробовать восстановить? "
                            "— ответ: Нет",
                            "Сообщение (предупреждение): Сервер будет остановлен в 22:00.",
                            "Сообщение (предупреждение): Продолжить? — ответ: Да",
                            "Сообщение (ошибка): Ошибки при выполнении операции. Игнорировать? Нарушено ограничение "
                            "— ответ: Да",
                            "Сообщение (ошибка): Сбой задачи. подробно",
                            "Сообщение (информация): Процесс обновления завершен",
                        }));
}

}  // namespace
