#include "SettingsConsole.h"

#include <string>

#include "common/ShownText.h"
#include "settings/Updater_Params.h"
#include "ui/SettingsWindow.h"

namespace {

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
  TUpdaterParams& Params = UpdaterParams();
  TSettingsWindowState State(Params.UpdateKind(), Params.Path(), Params.ExPathes());
  WriteTerminalLine(AOut, "Настройки обновления (окно настроек не может быть показано без дисплея):");
  WriteTerminalLine(AOut, "  Вид обновления: " + std::to_string(Params.UpdateKind()) + " (" + KindName(State.Kind()) + ")");
  WriteTerminalLine(AOut, "  Общая папка: " + State.Path());
  WriteTerminalLine(AOut, "  Расширенный список: " + State.ExPathes());
  WriteTerminalLine(AOut, "  Компоненты:");
  std::string Failure;
  try {
    State.AddComponents(UpdaterParams().GetResData().Node);
  } catch (const std::exception& E) {
    Failure = E.what();  // shown below the components read before it, as the window does
  }
  for (const TSettingsComponent& C : State.Components())
    WriteTerminalLine(AOut, std::string("  [") + (C.Checked ? "x" : " ") + "] " + C.Caption);
  if (!Failure.empty()) WriteTerminalLine(AOut, "  Ошибка описания компонентов: " + Failure);
}
