// The connection settings list: the name=value lines of the file named by
// ConnectionIniPath, process-wide, loaded at the first lookup and kept until exit.
// Loaded on the GUI thread during the start-up; only read afterwards.
#pragma once

#include <string>
#include <vector>

// name=value lines sorted by the whole line without regard to ASCII case; a line equal
// to one already present (case ignored) is not added again.
class TConnectionSettingsList {
 public:
  // Inserts the line at its sorted place; false when an equal line is present.
  bool Add(const std::string& ALine);
  void AddLines(const std::vector<std::string>& ALines);
  // The position of the first line whose name part (text before the first "=")
  // equals the name, case ignored; -1 when there is none.
  int IndexOfName(const std::string& AName) const;
  // The value part of that line; empty when there is none.
  std::string Value(const std::string& AName) const;
  // Replaces the first line of that name (or adds one) by name=value, at its sorted place.
  void SetValue(const std::string& AName, const std::string& AValue);

  const std::vector<std::string>& Lines() const { return FLines; }

 private:
  std::vector<std::string> FLines;
};

// The process-wide list, loaded from the file named by ConnectionIniPath on first
// use: when the file has no sections, its lines as they are; otherwise the lines of
// "COMMON" and "SERVER", then those of the section named by "ServerMode" ("CORBA"
// when no mode is set and the file has a "CORBA" section). Raises EFOpenError when
// the file cannot be read; the list then stays as far as it got and is not loaded
// again.
const TConnectionSettingsList& ConnectionSettings();

// The value of the setting: the first line in sort order with that name, case
// ignored; empty when there is none.
std::string GetConnectionSetting(const std::string& AName);
// The setting as a whole number; ADefault when it is missing, not a whole number,
// or less than AMinimum.
int GetConnectionNumber(const std::string& AName, int ADefault, int AMinimum);

// Drops the process-wide list so that the next lookup loads it again (tests, and a
// start-up that changes ConnectionIniPath after a lookup).
void ResetConnectionSettings();
