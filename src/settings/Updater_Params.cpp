/*
 * Supplies the updater's settings on top of TParams, together with a resource description in XML
 * and an overlay for the connection settings. Init builds and loads the single instance that
 * UpdaterParams hands out, so it must run before the first use. The five named settings go through
 * GetValue and SetValue and reach the registry, whereas the description, the ini text and the
 * server flag live only in memory.
 */
#include "Updater_Params.h"

#include <sstream>

#include "common/ClientNames.h"
#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "platform/SysExceptions.h"

namespace {

// The process-wide instance; null until Init.
std::unique_ptr<TUpdaterParams> GUpdaterParams;

// The update kind that stands for "follow the server's default".
constexpr int FollowServerUpdateKind = 3;

// Appends an element, preceded by two blanks per nesting level.
pugi::xml_node AddElement(pugi::xml_node AParent, const char* AName, int ALevel) {
  // The blanks are a text node of their own, because raw printing adds no indentation; level 2
  // gives four blanks.
  AParent.append_child(pugi::node_pcdata).set_value(std::string(2 * ALevel, ' ').c_str());
  return AParent.append_child(AName);
}

void AddComponent(pugi::xml_node AContainer, const char* AName, const char* ACaption, const char* ARequired,
                  const std::vector<std::string>& AMasks) {
  pugi::xml_node Component = AddElement(AContainer, "RESOURCE", 2);
  Component.append_attribute("NAME") = AName;
  Component.append_attribute("CAPTION") = ACaption;
  Component.append_attribute("REQUIRED") = ARequired;
  // The outer ITEM only groups; the inner ones carry one PATH per mask.
  pugi::xml_node Items = AddElement(Component, "ITEM", 3);
  for (const std::string& Mask : AMasks) AddElement(Items, "ITEM", 4).append_attribute("PATH") = Mask.c_str();
}

}  // namespace

std::string BuildDefaultResData() {
  pugi::xml_document Document;
  pugi::xml_node List = Document.append_child("RESOURCELIST");
  List.append_attribute("CAPTION") = "Список ресурсов";
  // This unnamed RESOURCE is the container that GetResNames looks for. With required names only,
  // the built-in description yields UPDATER and CLIENT, since INI has REQUIRED "0".
  pugi::xml_node Container = AddElement(List, "RESOURCE", 1);
  AddComponent(Container, "INI", "Конфигурация подключения", "0", {"*.INI"});
  AddComponent(Container, "UPDATER", "Обновление клиентской части", "1", {"UPDATER.EXE"});
  AddComponent(Container, "CLIENT", "Клиентское приложение", "1",
               {UpperCase(ClientExeName), "*.OCX", "KILLCACHE.BAT", "*.BPL"});
  std::ostringstream Text;
  List.print(Text, "", pugi::format_raw);
  return Text.str();
}

// Replaces the base class's "Params" section, which must happen before Load reads anything. Until
// Load has declared the parameters, the getters raise for unknown names.
TUpdaterParams::TUpdaterParams() : FResData(BuildDefaultResData()) { SetCurrentSection("Updater"); }

void TUpdaterParams::Init() {
  // References obtained earlier from UpdaterParams become invalid here.
  GUpdaterParams.reset();
  auto Params = std::make_unique<TUpdaterParams>();
  Params->Load();
  // Published only after loading succeeded; if Load raises, no instance exists and UpdaterParams
  // raises as well.
  GUpdaterParams = std::move(Params);
}

void TUpdaterParams::SetDefaults() {
  // Each first value also fixes its parameter's type. This 3 is the same number as
  // FollowServerUpdateKind, so a fresh workstation follows the server.
  SetValue("UpdateKind", 3);
  SetValue("ServerUpdateKind", 1);
  SetValue("CheckUpdate", 1);
  SetValue("Path", "");
  SetValue("ExPathes", "");
}

int TUpdaterParams::Get_UpdateKind() const { return VarToInt(GetValue("UpdateKind")); }
void TUpdaterParams::Set_UpdateKind(int AValue) { SetValue("UpdateKind", AValue); }
int TUpdaterParams::ServerUpdateKind() const { return VarToInt(GetValue("ServerUpdateKind")); }
// Storing the kind does not mark it as supplied; UpdateKind ignores it until
// SetIsTakedServer(true).
void TUpdaterParams::SetServerUpdateKind(int AValue) { SetValue("ServerUpdateKind", AValue); }
int TUpdaterParams::CheckUpdate() const { return VarToInt(GetValue("CheckUpdate")); }
void TUpdaterParams::SetCheckUpdate(int AValue) { SetValue("CheckUpdate", AValue); }
std::string TUpdaterParams::Path() const { return VarToStr(GetValue("Path")); }
void TUpdaterParams::SetPath(const std::string& AValue) { SetValue("Path", AValue); }
std::string TUpdaterParams::ExPathes() const { return VarToStr(GetValue("ExPathes")); }
void TUpdaterParams::SetExPathes(const std::string& AValue) { SetValue("ExPathes", AValue); }

int TUpdaterParams::UpdateKind() const {
  int Local = Get_UpdateKind();
  // With local kind 3 and server kind 1 the result is 1 once the flag is set and 3 before; a local
  // kind 4 stays 4 either way.
  return FIsTakedServer && Local == FollowServerUpdateKind ? ServerUpdateKind() : Local;
}

// Parses the text on each call, so changes made to the returned tree do not reach ResData.
TXMLRoot TUpdaterParams::GetResData() const { return LoadXMLRoot(FResData); }

std::vector<std::string> TUpdaterParams::GetResNames(pugi::xml_node AData, bool ARequiredOnly) {
  std::vector<std::string> Names;
  pugi::xml_node Container;
  if (!FindChildNode(AData, "RESOURCE", Container)) return Names;
  for (pugi::xml_node Component : ChildElements(Container)) {
    std::string Required;
    // A missing REQUIRED counts as not required. The skip comes before the name is read, so a
    // skipped component may lack NAME without raising.
    if (ARequiredOnly && !(FindAttributeStr(Component, "REQUIRED", Required) && Required == "1")) continue;
    Names.push_back(VarToStr(GetRequiredAttribute(Component, "NAME")));
  }
  return Names;
}

std::unique_ptr<TMemIniFile> TUpdaterParams::CreateConnectionIniFile() const {
  auto Ini = std::make_unique<TMemIniFile>(ConnectionIniPath);
  TMemIniFile Overlay;
  Overlay.SetText(FConnectionIni);
  // Entries found only in the file stay: host=a, port=1 overlaid with host=b gives host=b, port=1.
  // An empty overlay has no sections and changes nothing.
  for (const std::string& Section : Overlay.ReadSections())
    for (const std::string& Name : Overlay.ReadSection(Section))
      Ini->WriteString(Section, Name, Overlay.ReadString(Section, Name, ""));
  return Ini;
}

TUpdaterParams& UpdaterParams() {
  if (!GUpdaterParams) throw Exception("The updater parameters are not initialised");
  // The reference holds until the next Init or FreeUpdaterParams, so it should not be stored
  // across either.
  return *GUpdaterParams;
}

void FreeUpdaterParams() { GUpdaterParams.reset(); }
