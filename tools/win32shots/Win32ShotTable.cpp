/*
 * Holds the table of window pictures: each entry pairs a name with a function that makes the form
 * and, where needed, one that changes it once it is shown. Building the table makes no window; a
 * form comes into being when the caller runs Make, and then belongs to the caller. Message and
 * error dialogs are made here from sample texts, while the other windows come from the functions
 * of Win32WindowShots.h.
 */
#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"
#include "ui/UserInteraction.h"
#include "ui/win32/Win32Interaction.h"
#include "ui/win32/Win32MsgDlg.h"
#include "ui/win32/Win32NErrorDlg.h"

#include "Win32ShotTable.h"
#include "Win32WindowShots.h"

namespace {

// AType is needed twice: PrepareMsgDlg uses it to work out the content, and the form takes it as
// well.
std::unique_ptr<TWin32Form> MessageDialog(TMsgDlgType AType, const char* AMessage, const char* AInfo,
                                          TMsgDlgButtons AButtons) {
  return std::make_unique<TWin32MsgDlg>(AType, PrepareMsgDlg({AType, AMessage, AInfo, AButtons}));
}

std::unique_ptr<TWin32Form> ErrorList(const TNErrorDlgList& AErrors) {
  return std::make_unique<TWin32NErrorDlg>(PrepareErrorDlg(AErrors));
}

// Both msgdlg-error shots use this text and the info below, so their pictures differ only by the
// toggled info part.
const char ErrorText[] = "Не удалось заменить файл клиентской части: файл занят другим процессом";
const char ErrorInfo[] = "Файл: C:\\Program Files\\Client\\client.dll\r\nКод ошибки: 32\r\n"
                         "Процесс удерживает файл открытым; закройте клиентскую программу и повторите обновление.";

// Gives forty numbered lines, a tall message for the dialog to lay out. The msgdlg-long shot
// passes a pointer into the returned temporary, which lives until MessageDialog has returned.
std::string LongMessage() {
  std::string Text;
  for (int I = 1; I <= 40; ++I)
    Text += "Строка " + std::to_string(I) + ": файл клиентской части обновлён из общей папки.\n";
  return Text;
}

// Three errors in one document, with flags 1, 0 and 1. The shots that use it pass a single list
// item, so the separate errors have to be read out of this text.
const char ErrorDocument[] =
    "<ERROR><ERROR-LIST>"
    "<ERROR flags=\"1\"><MESSAGE><![CDATA[Нарушено ограничение целостности: запись клиента уже существует]]></MESSAGE></ERROR>"
    "<ERROR flags=\"0\"><MESSAGE><![CDATA[Недостаточно прав для изменения справочника «Подразделения»]]></MESSAGE></ERROR>"
    "<ERROR flags=\"1\"><MESSAGE><![CDATA[Документ № 1204 изменён другим пользователем]]></MESSAGE></ERROR>"
    "</ERROR-LIST></ERROR>";

// The cast is not checked at run time: this may stand only beside a Make that builds a
// TWin32MsgDlg. The next two functions need a TWin32NErrorDlg in the same way.
void ToggleMessageInfo(TWin32Form& AForm) { static_cast<TWin32MsgDlg&>(AForm).ToggleInfo(); }
void ToggleErrorDetails(TWin32Form& AForm) { static_cast<TWin32NErrorDlg&>(AForm).ToggleDetails(); }
// Used by the error lists that keep their details as they are; errorlist-details has
// ToggleErrorDetails in its place, since a shot has one Prepare.
void FitErrorList(TWin32Form& AForm) { static_cast<TWin32NErrorDlg&>(AForm).FitList(); }

}  // namespace

const std::vector<TWin32Shot>& Win32Shots() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Names must differ, because each becomes a file name and a later picture would replace
  // an earlier one. In msgdlg-buttons, 0xFFF sets the twelve lowest bits, for the twelve buttons
  // its text speaks of.
  static const std::vector<TWin32Shot> Shots = {
      {"msgdlg-error", [] { return MessageDialog(TMsgDlgType::mtError, ErrorText, ErrorInfo, 0); }, nullptr},
      {"msgdlg-error-details", [] { return MessageDialog(TMsgDlgType::mtError, ErrorText, ErrorInfo, 0); },
       ToggleMessageInfo},
      {"msgdlg-information", [] { return MessageDialog(TMsgDlgType::mtInformation, "Готово", "", mbOK); }, nullptr},
      {"msgdlg-warning",
       [] { return MessageDialog(TMsgDlgType::mtWarning, "Сервер будет остановлен в 22:00. Продолжить", "", mbYes | mbCancel); },
       nullptr},
      {"msgdlg-buttons",
       [] { return MessageDialog(TMsgDlgType::mtConfirmation, "Все двенадцать кнопок диалога?", "", 0xFFF); }, nullptr},
      {"msgdlg-long",
       [] { return MessageDialog(TMsgDlgType::mtInformation, LongMessage().c_str(), "", mbOK); }, nullptr},
      {"msgbox-information",
       [] {
         // Takes its content from MessageBoxContent and an MB_ flag, not from PrepareMsgDlg as the
         // other message dialogs do.
         auto Box = std::make_unique<TWin32MsgDlg>(TMsgDlgType::mtInformation,
                                                   MessageBoxContent("Процесс обновления завершен", MB_ICONINFORMATION));
         return std::unique_ptr<TWin32Form>(std::move(Box));
       },
       nullptr},
      {"errorlist-one",
       [] { return ErrorList({TNErrorDlgData{"", "Нарушено ограничение целостности", "Таблица CLIENTS", true, true}}); },
       FitErrorList},
      {"errorlist-three", [] { return ErrorList({TNErrorDlgData{ErrorDocument, "", "Подробности ошибки", true, false}}); },
       FitErrorList},
      {"errorlist-details",
       [] { return ErrorList({TNErrorDlgData{ErrorDocument, "", "Подробности ошибки", true, false}}); },
       ToggleErrorDetails},
      {"errorlist-fatal", [] { return ErrorList({TNErrorDlgData{"", "Сервер приложений недоступен", "", false, false}}); },
       FitErrorList},
      {"settings", [] { return SettingsWindowShot(1); }, nullptr},
      {"settings-no-kind", [] { return SettingsWindowShot(3); }, nullptr},
      {"progress-wait", WaitWindowShot, nullptr},
      {"progress-files", ProgressWindowShot, nullptr},
      {"status-position", [] { return StatusWindowShot(true); }, nullptr},
      {"status-marquee", [] { return StatusWindowShot(false); }, nullptr},
  };
  return Shots;
}
