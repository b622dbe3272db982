/*
 * Maps registry keys and values onto the rows of reg_keys and reg_values. Names are searched by
 * their folded form, while the spelling given at insertion is kept beside it and returned. The
 * single-row functions carry the tree functions: SelectTree and MergeTree recurse through them,
 * whereas RemoveTree lets SQL walk the parent links. BindData and ValueOfRow are the two halves of
 * the value encoding, so a change of storage must touch both.
 */
#include "RegistryRows.h"

#include <sqlite3.h>

#include "SysExceptions.h"

namespace {
// The subtree of ?1: the key itself and every key below it.
#define REG_SUBTREE                                                      \
  "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM " \
  "reg_keys k JOIN subtree s ON k.parent = s.id) "

// Rebuilds a value from a row whose data column directly follows its type column: SelectValue
// passes 0, SelectValues passes 1 because the name comes first. The order of their SELECT lists
// therefore matters.
TRegValue ValueOfRow(const TSqlStatement& ARow, int ATypeColumn) {
  switch (ARow.Int(ATypeColumn)) {
    case 1:
      return TRegValue::String(ARow.Text(ATypeColumn + 1));
    case 2:
      return TRegValue::ExpandString(ARow.Text(ATypeColumn + 1));
    case 3:
      return TRegValue::Bytes(ARow.Blob(ATypeColumn + 1));
    case 4:
      return TRegValue::Dword(static_cast<uint32_t>(ARow.Int(ATypeColumn + 1)));
    default:  // REG_NONE, REG_MULTI_SZ, REG_QWORD, ...: the type and the bytes
      return TRegValue::Other(static_cast<uint32_t>(ARow.Int(ATypeColumn)),
                              ARow.Blob(ATypeColumn + 1));
  }
}

// Chooses the SQL storage by the kind of value: number, text or blob. The type number is bound
// separately by UpsertValue, and ValueOfRow needs it to tell the two text kinds apart.
void BindData(TSqlStatement& AStatement, int AIndex, const TRegValue& AValue) {
  switch (AValue.Type) {
    case TRegDataType::rdInteger:
      AStatement.Bind(AIndex, static_cast<int64_t>(AValue.Integer));
      break;
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
      AStatement.Bind(AIndex, AValue.Text);
      break;
    case TRegDataType::rdBinary:
    case TRegDataType::rdUnknown:  // another type: its bytes
      AStatement.BindBlob(AIndex, AValue.Binary);
      break;
  }
}
}  // namespace

std::optional<TRegSubKey> FindSubKey(const TRegConnection& AConn, int64_t AParent,
                                     const std::string& AName) {
  TSqlStatement Query(AConn.Db, AConn.Handle,
                      "SELECT id, name FROM reg_keys WHERE parent = ?1 AND folded = ?2");
  Query.Bind(1, AParent).Bind(2, FoldRegName(AName));
  if (!Query.Step()) return std::nullopt;
  return TRegSubKey{Query.Int(0), Query.Text(1)};
}

TRegSubKey AddSubKey(const TRegConnection& AConn, int64_t AParent, const std::string& AName) {
  TSqlStatement Insert(AConn.Db, AConn.Handle,
                       "INSERT INTO reg_keys(parent, name, folded) VALUES (?1, ?2, ?3)");
  Insert.Bind(1, AParent).Bind(2, AName).Bind(3, FoldRegName(AName));
  Insert.Step();
  // The row id is that of the connection's latest insert, so it is read before anything else can
  // insert through this handle.
  return {sqlite3_last_insert_rowid(AConn.Handle), AName};
}

// A key found under another spelling comes back with its stored name, not AName; only a missing
// one takes the spelling passed in.
TRegSubKey ForceSubKey(const TRegConnection& AConn, int64_t AParent, const std::string& AName) {
  if (auto Found = FindSubKey(AConn, AParent, AName)) return *Found;
  return AddSubKey(AConn, AParent, AName);
}

bool KeyIdExists(const TRegConnection& AConn, int64_t AKey) {
  TSqlStatement Query(AConn.Db, AConn.Handle, "SELECT 1 FROM reg_keys WHERE id = ?1");
  Query.Bind(1, AKey);
  return Query.Step();
}

std::vector<TRegSubKey> ListSubKeys(const TRegConnection& AConn, int64_t AKey) {
  TSqlStatement Query(AConn.Db, AConn.Handle,
                      "SELECT id, name FROM reg_keys WHERE parent = ?1 ORDER BY folded");
  Query.Bind(1, AKey);
  std::vector<TRegSubKey> SubKeys;
  while (Query.Step()) SubKeys.push_back({Query.Int(0), Query.Text(1)});
  return SubKeys;
}

std::optional<TRegValue> SelectValue(const TRegConnection& AConn, int64_t AKey,
                                     const std::string& AName) {
  TSqlStatement Query(AConn.Db, AConn.Handle,
                      "SELECT type, data FROM reg_values WHERE key = ?1 AND folded = ?2");
  Query.Bind(1, AKey).Bind(2, FoldRegName(AName));
  if (!Query.Step()) return std::nullopt;
  return ValueOfRow(Query, 0);
}

void UpsertValue(const TRegConnection& AConn, int64_t AKey, const std::string& AName,
                 const TRegValue& AValue) {
  // The conflict target needs a unique constraint on key and folded. The name is left out of the
  // update, so writing PATH over a stored Path changes type and data only.
  TSqlStatement Upsert(
      AConn.Db, AConn.Handle,
      "INSERT INTO reg_values(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  Upsert.Bind(1, AKey)
      .Bind(2, AName)
      .Bind(3, FoldRegName(AName))
      .Bind(4, static_cast<int64_t>(AValue.RegType()));
  BindData(Upsert, 5, AValue);
  Upsert.Step();
}

bool RemoveValue(const TRegConnection& AConn, int64_t AKey, const std::string& AName) {
  TSqlStatement Delete(AConn.Db, AConn.Handle,
                       "DELETE FROM reg_values WHERE key = ?1 AND folded = ?2");
  Delete.Bind(1, AKey).Bind(2, FoldRegName(AName));
  Delete.Step();
  // Counts the rows of the delete just run, so no other change may come between; 0 means that no
  // such value existed.
  return sqlite3_changes(AConn.Handle) > 0;
}

std::vector<std::pair<std::string, TRegValue>> SelectValues(const TRegConnection& AConn,
                                                            int64_t AKey) {
  TSqlStatement Query(AConn.Db, AConn.Handle,
                      "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY folded");
  Query.Bind(1, AKey);
  std::vector<std::pair<std::string, TRegValue>> Values;
  while (Query.Step()) Values.emplace_back(Query.Text(0), ValueOfRow(Query, 1));
  return Values;
}

TRegTree SelectTree(const TRegConnection& AConn, int64_t AKey) {
  TRegTree Tree;
  Tree.Values = SelectValues(AConn, AKey);
  // The list is complete before the recursion starts, so its query does not stay open across the
  // levels.
  for (const TRegSubKey& SubKey : ListSubKeys(AConn, AKey)) {
    Tree.SubKeys.push_back(SelectTree(AConn, SubKey.Id));
    Tree.SubKeys.back().Name = SubKey.Name;
  }
  return Tree;
}

// Values and subkeys that the key has but the tree lacks stay as they are. Each subkey is found or
// created before its content is merged, because that content needs its id. The name of the topmost
// tree is not used.
void MergeTree(const TRegConnection& AConn, int64_t AKey, const TRegTree& ATree) {
  for (const auto& [Name, Value] : ATree.Values) UpsertValue(AConn, AKey, Name, Value);
  for (const TRegTree& SubTree : ATree.SubKeys)
    MergeTree(AConn, ForceSubKey(AConn, AKey, SubTree.Name).Id, SubTree);
}

void RemoveTree(const TRegConnection& AConn, int64_t AKey) {
  // Values go first, while the key rows still exist to be walked: with the keys gone, the
  // recursion would yield only the starting id and miss the values below it.
  TSqlStatement Values(AConn.Db, AConn.Handle,
                       REG_SUBTREE "DELETE FROM reg_values WHERE key IN subtree");
  Values.Bind(1, AKey);
  Values.Step();
  // One statement for all keys: the references between them are checked at its end.
  TSqlStatement Keys(AConn.Db, AConn.Handle,
                     REG_SUBTREE "DELETE FROM reg_keys WHERE id IN subtree");
  Keys.Bind(1, AKey);
  Keys.Step();
}
