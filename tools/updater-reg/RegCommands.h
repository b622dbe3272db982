// The commands of updater-reg over the registry store: list a key, export a key tree
// to a registry export file, import such a file, set and delete values and keys.
// Each command opens the hives it needs (TRegistryStore: the usual database files on
// POSIX, the system's registry on Windows) and closes them again. Failures raise
// (ERegistryException, ERegFileError, EArgumentException for bad input). One thread.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/Registry.h"

// A key given on the command line: HKCU\Software\Orvel, HKEY_LOCAL_MACHINE\...
struct TRegKeyArgument {
  TRegHive Hive;
  std::string Path;
};

// Raises EArgumentException for an unknown hive.
TRegKeyArgument ParseKeyArgument(const std::string& AText);
// A value from a type word (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, or string,
// expand, dword, binary) and its text: a DWORD in decimal (also negative, as a
// 32-bit pattern) or 0x hex; binary data as hex bytes, optionally separated by commas
// or blanks. Raises EArgumentException.
TRegValue ParseValueArgument(const std::string& AType, const std::string& AText);

// Writes the key's path, its values (name, type, data), then the paths of its subkeys.
void ListKey(const TRegKeyArgument& AKey, std::ostream& AOut);
// The export file text of the key and everything below it.
std::string ExportKey(const TRegKeyArgument& AKey);
// Checks the whole file, then applies it in one transaction per hive (on Windows,
// whose registry has no transactions, a system error part way through leaves the
// writes before it in place).
void ImportRegFile(const std::string& AText);
// Creates the key when missing and writes the value.
void SetValue(const TRegKeyArgument& AKey, const std::string& AName, const TRegValue& AValue);
// Deletes the value, or without a name the key tree; raises when it does not exist.
void DeleteKeyOrValue(const TRegKeyArgument& AKey, const std::optional<std::string>& AName);
