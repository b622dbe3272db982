// Registry export files ("Windows Registry Editor Version 5.00", as regedit writes
// them): the sections and values a file holds, and the writing of key trees as such a
// file. Plain functions and values; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

// The first line of every file that regedit writes, in UTF-16LE with a byte-order
// mark; such a file may also be UTF-8.
constexpr const char* RegFileHeader = "Windows Registry Editor Version 5.00";
// The first line of the older format, whose text is in the ANSI code page.
constexpr const char* RegFileHeader4 = "REGEDIT4";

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

// The file text, UTF-8 with CR LF line ends, of the key at APath and everything below
// it, as sections in the order parent before children. Raises EConvertError when a
// string value is not valid UTF-8 and so cannot be written as UTF-16.
std::string FormatRegText(TRegHive AHive, const std::string& APath, const TRegTree& ATree);
// The file's bytes as regedit writes them: that text in UTF-16LE after a byte-order
// mark. Raises EConvertError as FormatRegText, also for a name that is not UTF-8.
std::string FormatRegFile(TRegHive AHive, const std::string& APath, const TRegTree& ATree);
// The line of one value, "name"=data, without line end: a quoted text for a string
// (hex(1): UTF-16LE bytes when it holds a line break or a zero), dword: for a DWORD,
// hex(2): UTF-16LE bytes for an expandable string, hex: for binary, and hex(N): with
// the bytes for every other type (hex(7): a multi-string, hex(b): a QWORD, ...).
std::string FormatRegValue(const std::string& AName, const TRegValue& AValue);
