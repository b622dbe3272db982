// Registry export files ("Windows Registry Editor Version 5.00", as regedit writes
// them): the sections and values a file holds, and the writing of key trees as such a
// file. Plain functions and values; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

// The first line of every file.
constexpr const char* RegFileHeader = "Windows Registry Editor Version 5.00";

// A value line: set the value, or delete it ("name"=-) when Value is empty.
struct TRegFileValue {
  std::string Name;  // empty for the default value (@)
  std::optional<TRegValue> Value;
  int Line = 0;
};

// A section: create the key and apply its values, or delete the key tree ([-...]).
struct TRegFileSection {
  TRegHive Hive = TRegHive::CurrentUser;
  std::string Path;  // below the hive, without leading backslash
  bool Delete = false;
  std::vector<TRegFileValue> Values;
  int Line = 0;
};

// "HKCU", "HKEY_CURRENT_USER", "HKLM", "HKEY_LOCAL_MACHINE" in any letter case.
std::optional<TRegHive> ParseHiveName(const std::string& AName);

// The file text (CR LF line ends) of the key at APath and everything below it, as
// sections in the order parent before children. Raises EConvertError when a string
// value is not valid UTF-8 and so cannot be written as UTF-16.
std::string FormatRegFile(TRegHive AHive, const std::string& APath, const TRegTree& ATree);
// The line of one value, "name"=data, without line end.
std::string FormatRegValue(const std::string& AName, const TRegValue& AValue);
