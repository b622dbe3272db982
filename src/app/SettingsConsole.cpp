#include "SettingsConsole.h"

#include <string>

#include "common/NXMLUtils.h"
#include "settings/Updater_Params.h"
#include "common/ShownText.h"

namespace {

const char* KindName(int AKind) {
  switch (AKind) {
    case 1: return "Общая папка";
    case 2: return "Удаленное соединение";
    case 4: return "Расширенный список";
    default: return "по умолчанию сервера";
  }
}

void PrintComponents(std::ostream& AOut) {
  TXMLRoot Description = UpdaterParams().GetResData();
  pugi::xml_node Container = FindChildElement(Description.Node, "RESOURCE");
  for (pugi::xml_node Item = FindChildElement(Container, "RESOURCE"); Item; Item = NextSiblingElement(Item)) {
    std::string Name = Item.attribute("NAME").value();
    if (Name == "UPDATER") continue;  // the updater itself is never offered
    bool Required = std::string(Item.attribute("REQUIRED").value()) == "1";
    WriteTerminalLine(AOut, std::string("  [") + (Required ? "x" : " ") + "] " + Item.attribute("CAPTION").value() +
                                " (" + Name + ")");
  }
}

}  // namespace

void PrintSettings(std::ostream& AOut) {
  TUpdaterParams& Params = UpdaterParams();
  int Kind = Params.Get_UpdateKind();
  WriteTerminalLine(AOut, "Настройки обновления (окно настроек не может быть показано без дисплея):");
  WriteTerminalLine(AOut, "  Вид обновления: " + std::to_string(Kind) + " (" + KindName(Kind) + ")");
  WriteTerminalLine(AOut, "  Общая папка: " + Params.Path());
  WriteTerminalLine(AOut, "  Расширенный список: " + Params.ExPathes());
  WriteTerminalLine(AOut, "  Компоненты:");
  PrintComponents(AOut);
}
