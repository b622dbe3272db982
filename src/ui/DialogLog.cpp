/*
 * Builds one run log line from a dialog's type, text and answer; two helpers turn the type and the
 * answer code into Russian words, with a fallback for values they don't list.
 */
#include "DialogLog.h"

#include "common/RunLog.h"
#include "common/ShownText.h"

namespace {

const char* KindText(TMsgDlgType AType) {
  switch (AType) {
    case TMsgDlgType::mtWarning: return "предупреждение";
    case TMsgDlgType::mtError: return "ошибка";
    case TMsgDlgType::mtInformation: return "информация";
    case TMsgDlgType::mtConfirmation: return "вопрос";
    // Leaves the switch for the general word below, which also covers a value outside the enum.
    case TMsgDlgType::mtCustom: break;
  }
  return "сообщение";
}

std::string AnswerText(int AAnswer) {
  switch (AAnswer) {
    case mrOk: return "ОK";
    case mrCancel: return "Нет";
    case mrAbort: return "Отмена";
    case mrRetry: return "Повторить";
    case mrIgnore: return "Игнорировать";
    case mrYes: return "Да";
    case mrNo: return "Нет";
    case mrClose: return "Закрыть";
    case mrAll: return "Все";
    case mrNoToAll: return "Нет для всех";
    case mrYesToAll: return "Да для всех";
    // An unlisted code is logged as its number: mrNone gives "0".
    default: return std::to_string(AAnswer);
  }
}

}  // namespace

void LogShownDialog(TMsgDlgType AType, const std::string& AText, int AAnswer, bool AQuestion) {
  std::string Line = std::string("Сообщение (") + KindText(AType) + "): " + OneLine(AText);
  if (AQuestion) Line += " — ответ: " + AnswerText(AAnswer);
  WriteLog(Line);
}
