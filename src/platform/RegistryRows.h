// Row operations on a hive's database by key id, shared by TRegistryKey and
// TRegistryStore: find and add subkeys, read, write, list and delete values, read and
// merge whole trees, delete a subtree. The caller passes the connection and holds the
// transaction that the operation belongs to; same thread rules as TRegistryDb.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Registry.h"
#include "RegistryDb.h"

// A connection of a hive's database together with the database (for its errors).
struct TRegConnection {
  TRegistryDb& Db;
  sqlite3* Handle;
};

// A subkey: its id and its stored name.
struct TRegSubKey {
  int64_t Id;
  std::string Name;
};

std::optional<TRegSubKey> FindSubKey(const TRegConnection& AConn, int64_t AParent,
                                     const std::string& AName);
// Adds a subkey, which must not exist yet.
TRegSubKey AddSubKey(const TRegConnection& AConn, int64_t AParent, const std::string& AName);
// The subkey, added when missing.
TRegSubKey ForceSubKey(const TRegConnection& AConn, int64_t AParent, const std::string& AName);
bool KeyIdExists(const TRegConnection& AConn, int64_t AKey);
// Sorted by name without regard to case.
std::vector<TRegSubKey> ListSubKeys(const TRegConnection& AConn, int64_t AKey);

std::optional<TRegValue> SelectValue(const TRegConnection& AConn, int64_t AKey,
                                     const std::string& AName);
// Inserts the value, or replaces type and data of the value of that name (keeping
// its spelling).
void UpsertValue(const TRegConnection& AConn, int64_t AKey, const std::string& AName,
                 const TRegValue& AValue);
bool RemoveValue(const TRegConnection& AConn, int64_t AKey, const std::string& AName);
// Sorted by name without regard to case.
std::vector<std::pair<std::string, TRegValue>> SelectValues(const TRegConnection& AConn,
                                                            int64_t AKey);

// The key with all its values and subkeys; ATree.Name is left to the caller.
TRegTree SelectTree(const TRegConnection& AConn, int64_t AKey);
// Merges the values and subkeys of the tree into the key.
void MergeTree(const TRegConnection& AConn, int64_t AKey, const TRegTree& ATree);
// Deletes the key, everything below it and all their values.
void RemoveTree(const TRegConnection& AConn, int64_t AKey);
