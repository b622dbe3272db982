/*
 * Checks how a message dialog is prepared before anything is drawn. ExceptionMsgDlg turns an
 * exception into a TMessageDialog, PrepareMsgDlg turns that into the final text, mode and buttons,
 * and MsgDlgCopyText and the console form work from the prepared content. The tests follow these
 * steps, so the expected texts differ by step: the full stop, for one, is missing until
 * PrepareMsgDlg has run.
 */
#include "ui/Msg_Dlg.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobs/NError.h"
#include "platform/SysExceptions.h"
#include "ui/ConsoleInteraction.h"

namespace {

TEST(MsgDlg, TheMessageIsTrimmedGivenAFullStopAndAnEmptyErrorReadsOshibka) {
  struct Case {
    TMsgDlgType Type;
    const char* Message;
    const char* Shown;
  };
  // A full stop is added unless the trimmed text already ends in a mark such as "?", "!" or ".";
  // an empty text gets none. Just the error type replaces an empty text.
  const Case Cases[] = {
      {TMsgDlgType::mtError, "", "Ошибка."},
      {TMsgDlgType::mtError, " \r\n ", "Ошибка."},
      {TMsgDlgType::mtInformation, "Готово", "Готово."},
      {TMsgDlgType::mtWarning, "Продолжить?", "Продолжить?"},
      {TMsgDlgType::mtConfirmation, "  Файл удалён!  ", "Файл удалён!"},
      {TMsgDlgType::mtInformation, "Сделано.", "Сделано."},
      {TMsgDlgType::mtInformation, "", ""},
      {TMsgDlgType::mtCustom, "  ", ""},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(PrepareMsgDlg({C.Type, C.Message, "", mbOK}).Message, C.Shown) << C.Message;
}

// Names of the answer buttons with their results, "D" marking the default and "C"
// the one that takes Esc.
std::vector<std::string> Row(const TMsgDlgContent& AContent) {
  std::vector<std::string> Result;
  // A button with no caption and result 0 gives " 0", since the space is added regardless.
  for (const TMsgDlgButtonInfo& B : AContent.Buttons)
    Result.push_back(B.Text + " " + std::to_string(B.ModalResult) + (B.Default ? " D" : "") + (B.Cancel ? " C" : ""));
  return Result;
}

TEST(MsgDlg, TheModeAndTheAnswerButtonsFollowTheTypeTheDetailsAndTheButtonSet) {
  struct Case {
    const char* Name;
    TMessageDialog Dialog;
    bool DetailsMode;
    std::vector<std::string> Buttons;
  };
  // Details mode comes with an error, or with details and no buttons, and then the row of answer
  // buttons is empty. mbCancel reads "Нет" and gives 2, as the Yes and Cancel case shows, so the
  // full set holds "Нет 2" twice. 0xFFF sets twelve bits for the twelve buttons, and two of them,
  // "Да" and "ОK", are marked as default.
  const Case Cases[] = {
      {"an error shows OK and details whatever its buttons", {TMsgDlgType::mtError, "x", "", mbYes | mbNo}, true, {}},
      {"details without buttons", {TMsgDlgType::mtInformation, "x", "more", 0}, true, {}},
      {"details with buttons", {TMsgDlgType::mtInformation, "x", "more", mbOK}, false, {"ОK 1 D"}},
      {"warning with Yes and Cancel", {TMsgDlgType::mtWarning, "x", "", mbYes | mbCancel}, false, {"Да 6 D", "Нет 2"}},
      {"no buttons", {TMsgDlgType::mtConfirmation, "x", "", 0}, false, {}},
      {"every button, in the platform's order",
       {TMsgDlgType::mtCustom, "x", "", 0xFFF},
       false,
       {"Да 6 D", "Нет 2", "ОK 1 D", "Нет 2", "Отмена 3 C", "Повторить 4", "Игнорировать 5", "Все 12",
        "Нет для всех 13", "Да для всех 14", " 0", "Закрыть 8"}},
  };
  for (const Case& C : Cases) {
    TMsgDlgContent Content = PrepareMsgDlg(C.Dialog);
    EXPECT_EQ(Content.DetailsMode, C.DetailsMode) << C.Name;
    EXPECT_EQ(Row(Content), C.Buttons) << C.Name;
    EXPECT_EQ(Content.HasInfo, !C.Dialog.Info.empty()) << C.Name;
  }
  // The two escaped bytes are the Cyrillic letter in UTF-8. The escape ends before K because K is
  // no hex digit. A search for "OK" in Latin letters would not find this caption.
  EXPECT_EQ(PrepareMsgDlg({TMsgDlgType::mtInformation, "x", "", mbOK}).Buttons[0].Text, "\xD0\x9EK")
      << "a Cyrillic О and a Latin K";
}

TEST(MsgDlg, CopyGivesTheMessageALineBreakAndTheDetailsTrimmed) {
  // The result is that of trimming the joined text as a whole: the space before the details stays
  // because it is inside, and with no details the line break goes too.
  EXPECT_EQ(MsgDlgCopyText(PrepareMsgDlg({TMsgDlgType::mtError, "Сбой", " подробности \r\n", 0})),
            "Сбой.\r\n подробности");
  EXPECT_EQ(MsgDlgCopyText(PrepareMsgDlg({TMsgDlgType::mtError, "Сбой", "", 0})), "Сбой.");
}

TEST(MsgDlg, AnExceptionShowsTheUserMessageAndDetailsWithWholeLineBreaks) {
  struct Case {
    const char* Name;
    // A reference to the base class keeps the real type of the exception, which decides where the
    // texts come from. A copy would lose it, so the exceptions below must outlive the table.
    const std::exception& Error;
    const char* Message;
    const char* Info;
  };
  const ENError Server("exception text", "Сервер\nне ответил", "подробно\r\nвторая\nтретья", 100);
  const EOleSysError Document(-1, "<ERROR><MESSAGE><![CDATA[Сбой\nкомпонента]]></MESSAGE>"
                                  "<ALTERMSG><![CDATA[Код 5]]></ALTERMSG></ERROR>");
  const EOleSysError Plain(-1, "Класс не зарегистрирован");
  const std::runtime_error Other("одна\nдве");
  // A lone "\n" becomes "\r\n", while an existing "\r\n" is not doubled.
  const Case Cases[] = {
      {"ENError", Server, "Сервер\r\nне ответил", "подробно\r\nвторая\r\nтретья"},
      {"COM error with a document", Document, "Сбой\r\nкомпонента", "Код 5"},
      {"COM error without one", Plain, "Класс не зарегистрирован", ""},
      {"any other", Other, "одна\r\nдве", ""},
  };
  for (const Case& C : Cases) {
    TMessageDialog Dialog = ExceptionMsgDlg(C.Error);
    EXPECT_EQ(Dialog.Type, TMsgDlgType::mtError) << C.Name;
    EXPECT_EQ(Dialog.Message, C.Message) << C.Name;
    EXPECT_EQ(Dialog.Info, C.Info) << C.Name;
    // No buttons are needed, since an error gets its OK from its type.
    EXPECT_EQ(Dialog.Buttons, 0u) << C.Name;
  }
}

// Without a display the dialog prints its prepared message; an error has only its
// "OK", whatever buttons were asked for.
TEST(MsgDlg, TheConsoleFormPrintsThePreparedMessageAndAnswersAsTheDialogWould) {
  std::ostringstream Out;
  TConsoleInteraction Console(Out);
  // No input is supplied: the error answers OK although Yes and No were asked for, and the warning
  // answers with its Cancel.
  EXPECT_EQ(Console.ShowMessageDialog({TMsgDlgType::mtError, "", "подробно", mbYes | mbNo}), mrOk);
  EXPECT_EQ(Console.ShowMessageDialog({TMsgDlgType::mtWarning, "Продолжить", "", mbYes | mbCancel}), mrCancel);
  // The search starts at the colon, so whatever heading stands before it is left open.
  EXPECT_NE(Out.str().find(": Ошибка.\nподробно\n"), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find(": Продолжить.\n"), std::string::npos) << Out.str();
}

}  // namespace
