/*
 * Gathers the lines of an ini file into one sorted list and answers lookups by name from it. The
 * first call of ConnectionSettings creates the list and fills it through LoadSettings; the two
 * getters go through that call. Insertions all pass through Add, which keeps the order its binary
 * search needs.
 */
#include "ClientIniParams.h"

#include <algorithm>
#include <memory>

#include "common/ClientNames.h"
#include "common/NSysUtils.h"
#include "common/Variants.h"
#include "settings/IniFiles.h"

namespace {

// The process-wide list; null until the first lookup.
std::unique_ptr<TConnectionSettingsList> GConnectionSettings;

bool LineLess(const std::string& A, const std::string& B) { return CompareText(A, B) < 0; }

bool HasName(const std::string& ALine, const std::string& AName) {
  std::string Name, Value;
  return SplitNameValue(ALine, Name, Value) && SameText(Name, AName);
}

void LoadSettings(TConnectionSettingsList& AList, const std::string& AFileName) {
  TMemIniFile Ini(AFileName);
  // A missing file also gives no sections, and LoadTextFile then raises the error.
  if (Ini.ReadSections().empty()) {
    // A plain file of name=value lines, taken as it is.
    AList.AddLines(SplitTextLines(LoadTextFile(AFileName)));
    return;
  }
  // Sections do not override each other: with "Port=9000" here and "Port=211" in SERVER both lines
  // stay, and lookups give 211, which sorts first.
  AList.AddLines(Ini.ReadSectionValues("COMMON"));
  AList.AddLines(Ini.ReadSectionValues("SERVER"));
  std::string Mode = UpperCase(AList.Value("ServerMode"));
  if (Mode.empty() && Ini.SectionExists("CORBA")) {
    Mode = "CORBA";
    AList.SetValue("ServerMode", Mode);
  }
  if (!Mode.empty()) AList.AddLines(Ini.ReadSectionValues(Mode));
}

}  // namespace

bool TConnectionSettingsList::Add(const std::string& ALine) {
  auto Pos = std::lower_bound(FLines.begin(), FLines.end(), ALine, LineLess);
  if (Pos != FLines.end() && SameText(*Pos, ALine)) return false;
  FLines.insert(Pos, ALine);
  return true;
}

void TConnectionSettingsList::AddLines(const std::vector<std::string>& ALines) {
  for (const std::string& Line : ALines) Add(Line);
}

int TConnectionSettingsList::IndexOfName(const std::string& AName) const {
  // A scan, since lines of one name need not be where a search by name expects them: "Port1=x"
  // sorts before "Port=x", as "1" precedes "=".
  for (size_t I = 0; I < FLines.size(); ++I)
    if (HasName(FLines[I], AName)) return static_cast<int>(I);
  return -1;
}

std::string TConnectionSettingsList::Value(const std::string& AName) const {
  int Index = IndexOfName(AName);
  if (Index < 0) return {};
  std::string Name, Value;
  SplitNameValue(FLines[static_cast<size_t>(Index)], Name, Value);
  return Value;
}

void TConnectionSettingsList::SetValue(const std::string& AName, const std::string& AValue) {
  int Index = IndexOfName(AName);
  // The value is part of the sort key, so the line is taken out and added anew; changing it in
  // place could break the order.
  if (Index >= 0) FLines.erase(FLines.begin() + Index);
  Add(AName + "=" + AValue);
}

const TConnectionSettingsList& ConnectionSettings() {
  if (!GConnectionSettings) {
    // The list is in place before loading starts, so that a failure is not retried.
    GConnectionSettings = std::make_unique<TConnectionSettingsList>();
    if (!ConnectionIniPath.empty()) LoadSettings(*GConnectionSettings, ConnectionIniPath);
  }
  return *GConnectionSettings;
}

std::string GetConnectionSetting(const std::string& AName) { return ConnectionSettings().Value(AName); }

int GetConnectionNumber(const std::string& AName, int ADefault, int AMinimum) {
  int Value = 0;
  // A number below the minimum gives the default, not the minimum: "0" with minimum 1 and default
  // 30 gives 30.
  return TryStrToInt(Trim(GetConnectionSetting(AName)), Value) && Value >= AMinimum ? Value : ADefault;
}

// References obtained from ConnectionSettings dangle after this.
void ResetConnectionSettings() { GConnectionSettings.reset(); }
