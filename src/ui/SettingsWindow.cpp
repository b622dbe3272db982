/*
 * Holds the rules of the settings window as plain state: the constructor picks the radio button,
 * AddComponents fills the component list from XML, and ToggleComponent and the setters follow the
 * user. OkEnabled works out its answer afresh from the kind, the two edits and the number of
 * checked components, so a form must ask again after each change.
 */
#include "SettingsWindow.h"

#include "common/XMLUtils.h"
#include "platform/SysExceptions.h"

namespace {

int RadioKind(int AKind) {
  return AKind == SettingsKindShare || AKind == SettingsKindRemote || AKind == SettingsKindPathes ? AKind
                                                                                                  : SettingsKindNone;
}

// The attribute's text; a missing one is a missing value.
std::string RequiredAttribute(pugi::xml_node AElement, const char* AName) {
  pugi::xml_attribute Attribute = AElement.attribute(AName);
  if (!Attribute) throw EConvertError("Could not convert variant of type (Null) into type (OleStr)");
  return Attribute.value();
}

}  // namespace

TSettingsWindowState::TSettingsWindowState(int AEffectiveKind, std::string APath, std::string AExPathes)
    : FKind(RadioKind(AEffectiveKind)), FPath(std::move(APath)), FExPathes(std::move(AExPathes)) {}

void TSettingsWindowState::AddComponents(pugi::xml_node AResourceList) {
  pugi::xml_node Container = FindChildElement(AResourceList, "RESOURCE");
  for (pugi::xml_node Item = FindChildElement(Container, "RESOURCE"); Item; Item = NextSiblingElement(Item)) {
    if (RequiredAttribute(Item, "NAME") == "UPDATER") continue;  // the updater is never offered
    TSettingsComponent Component;
    // Read before the count changes or the entry is stored, so a raise here leaves the list and
    // FCountChecked in agreement.
    Component.Caption = RequiredAttribute(Item, "CAPTION");
    if (std::string(Item.attribute("REQUIRED").value()) == "1") {
      Component.Checked = true;
      Component.Enabled = false;
      ++FCountChecked;
    }
    FComponents.push_back(std::move(Component));
  }
}

void TSettingsWindowState::ToggleComponent(size_t AIndex) {
  // An index out of range raises std::out_of_range.
  TSettingsComponent& Component = FComponents.at(AIndex);
  if (!Component.Enabled) return;
  Component.Checked = !Component.Checked;
  // Keeps the count equal to the check marks: one required component gives 1, checking an optional
  // one 2, unchecking it 1 again.
  FCountChecked += Component.Checked ? 1 : -1;
}

bool TSettingsWindowState::OkEnabled() const {
  if (FCountChecked < 1) return false;
  switch (FKind) {
    case SettingsKindShare:
      return !FPath.empty();
    case SettingsKindRemote:
      return true;
    case SettingsKindPathes:
      return !FExPathes.empty();
    default:
      return false;
  }
}
