#include "SettingsConsole.h"

#include <string>

#include "common/NXMLUtils.h"
#include "settings/Updater_Params.h"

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
    AOut << "  [" << (Required ? "x" : " ") << "] " << Item.attribute("CAPTION").value() << " (" << Name << ")\n";
  }
}

}  // namespace

void PrintSettings(std::ostream& AOut) {
  TUpdaterParams& Params = UpdaterParams();
  AOut << "Настройки обновления (окно настроек не может быть показано без дисплея):\n"
       << "  Вид обновления: " << Params.Get_UpdateKind() << " (" << KindName(Params.Get_UpdateKind()) << ")\n"
       << "  Общая папка: " << Params.Path() << "\n"
       << "  Расширенный список: " << Params.ExPathes() << "\n"
       << "  Компоненты:\n";
  PrintComponents(AOut);
  AOut.flush();
}
