/*
 * Prints the update settings as text, from one state read by ReadSettingsState; a component
 * description that fails to read does not stop the output.
 */
#include "SettingsConsole.h"

#include <string>

#include "app/SettingsWindowRun.h"
#include "common/ShownText.h"
#include "settings/Updater_Params.h"
#include "ui/SettingsWindow.h"

namespace {

// A kind without a case gets the default text, so the result is never null.
const char* KindName(int AKind) {
  switch (AKind) {
    case SettingsKindShare: return "Общая папка";
    case SettingsKindRemote: return "Удаленное соединение";
    case SettingsKindPathes: return "Расширенный список";
    default: return "не выбран";
  }
}

}  // namespace

void PrintSettings(std::ostream& AOut) {
  std::string Failure;
  TSettingsWindowState State = ReadSettingsState(Failure);
  WriteTerminalLine(AOut, "Настройки обновления (окно настроек не может быть показано без дисплея):");
  // The number comes straight from the parameters, so a kind without a name can still be told.
  WriteTerminalLine(AOut, "  Вид обновления: " + std::to_string(UpdaterParams().UpdateKind()) + " (" + KindName(State.Kind()) + ")");
  WriteTerminalLine(AOut, "  Общая папка: " + State.Path());
  WriteTerminalLine(AOut, "  Расширенный список: " + State.ExPathes());
  WriteTerminalLine(AOut, "  Компоненты:");
  for (const TSettingsComponent& C : State.Components())
    WriteTerminalLine(AOut, std::string("  [") + (C.Checked ? "x" : " ") + "] " + C.Caption);
  // Printed last: the components read before the error already stand above.
  if (!Failure.empty()) WriteTerminalLine(AOut, "  Ошибка описания компонентов: " + Failure);
}
