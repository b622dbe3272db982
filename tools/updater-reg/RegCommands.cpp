/*
 * Turns command-line words into registry keys and values, runs commands on them through
 * TRegistryStore, and formats what is read. ParseKeyArgument and ParseValueArgument build the
 * arguments that the commands take. Listing and export share ReadKeyTree, while import parses its
 * text into sections and applies them inside nested transactions. Nothing is kept between calls:
 * each command makes its own stores, and failures leave as exceptions.
 */
#include "RegCommands.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "RegFile.h"
#include "RegFileParser.h"
#include "Utf16.h"
#include "platform/SysExceptions.h"

namespace {
// DisplayData tells these two types by number, as its switch has no case for them; their data is
// read from Binary.
constexpr uint32_t RegMultiString = 7;
constexpr uint32_t RegQword = 11;

std::string TypeName(const TRegValue& AValue) {
  // The index is the type number, so the order must stay: 7 gives REG_MULTI_SZ, while 12 is past
  // the end and gives REG_TYPE_12.
  static const char* const Names[] = {"REG_NONE",
                                      "REG_SZ",
                                      "REG_EXPAND_SZ",
                                      "REG_BINARY",
                                      "REG_DWORD",
                                      "REG_DWORD_BIG_ENDIAN",
                                      "REG_LINK",
                                      "REG_MULTI_SZ",
                                      "REG_RESOURCE_LIST",
                                      "REG_FULL_RESOURCE_DESCRIPTOR",
                                      "REG_RESOURCE_REQUIREMENTS_LIST",
                                      "REG_QWORD"};
  uint32_t Type = AValue.RegType();
  if (Type < std::size(Names)) return Names[Type];
  return "REG_TYPE_" + std::to_string(Type);
}

std::string HexOf(const std::vector<uint8_t>& ABytes) {
  std::string Hex;
  char Pair[3];
  for (uint8_t Byte : ABytes) {
    std::snprintf(Pair, sizeof Pair, "%02X", Byte);
    Hex += Pair;
  }
  return Hex;
}

// The strings of a multi-string, each followed by "\0" as reg.exe shows them; its
// bytes when they are not UTF-16.
std::string MultiStringText(const std::vector<uint8_t>& ABytes) {
  std::string Text;
  try {
    Text = Utf16LeToUtf8(ABytes.data(), ABytes.size());
  } catch (const EConvertError&) {
    return HexOf(ABytes);  // not text: shown as the bytes it is
  }
  while (!Text.empty() && Text.back() == '\0') Text.pop_back();
  std::string Shown;
  // Only the zeros between strings are left by now: the strings a and b show as a\0b, with nothing
  // after b.
  for (char C : Text) Shown += C == '\0' ? std::string("\\0") : std::string(1, C);
  return Shown;
}

std::string DisplayData(const TRegValue& AValue) {
  char Buffer[24];
  switch (AValue.Type) {
    case TRegDataType::rdInteger:
      std::snprintf(Buffer, sizeof Buffer, "0x%x", AValue.Integer);
      return Buffer;
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
      return AValue.Text;
    default:
      break;
  }
  if (AValue.RegType() == RegMultiString) return MultiStringText(AValue.Binary);
  // A REG_QWORD of another length than 8 bytes is not read as a number and falls through to the
  // hex form.
  if (AValue.RegType() == RegQword && AValue.Binary.size() == 8) {
    uint64_t Number = 0;
    // The lowest byte is stored first, so the loop goes from index 7 down to 0: the bytes 01 02
    // and six zeros give 0x201.
    for (size_t I = 8; I-- > 0;) Number = Number << 8 | AValue.Binary[I];
    std::snprintf(Buffer, sizeof Buffer, "0x%llx", static_cast<unsigned long long>(Number));
    return Buffer;
  }
  return HexOf(AValue.Binary);
}

std::string FullName(const TRegKeyArgument& AKey) {
  // An empty path means the hive itself, which is shown without a trailing backslash.
  return AKey.Path.empty() ? RegHiveName(AKey.Hive)
                           : RegHiveName(AKey.Hive) + std::string("\\") + AKey.Path;
}

[[noreturn]] void NoSuchKey(const TRegKeyArgument& AKey) {
  throw ERegistryException("The key " + FullName(AKey) + " does not exist");
}

uint32_t ParseDwordText(const std::string& AText) {
  std::string Digits = AText;
  int Base = 10;
  bool Negative = !Digits.empty() && Digits[0] == '-';
  if (Negative) Digits.erase(0, 1);
  // A bare "0x" is too short for this branch; it stays decimal and fails at the x.
  if (Digits.size() > 2 && Digits[0] == '0' && (Digits[1] == 'x' || Digits[1] == 'X')) {
    Digits.erase(0, 2);
    Base = 16;
  }
  uint64_t Value = 0;
  // Ten digits are enough for 4294967295 and, even in hex, stay below 2^40, so an accepted text
  // cannot overflow Value. A longer one may wrap in the loop, but Ok is false already.
  bool Ok = !Digits.empty() && Digits.size() <= 10 && !(Negative && Base == 16);
  for (char C : Digits) {
    // 99 is above both bases, so one comparison refuses foreign characters as well as a hex letter
    // in a decimal number.
    int Digit = std::isdigit(static_cast<unsigned char>(C)) ? C - '0'
                : std::isxdigit(static_cast<unsigned char>(C))
                    ? std::tolower(static_cast<unsigned char>(C)) - 'a' + 10
                    : 99;
    Ok = Ok && Digit < Base;
    Value = Value * Base + static_cast<uint64_t>(Digit < Base ? Digit : 0);
  }
  if (!Ok || Value > (Negative ? 0x80000000ull : 0xFFFFFFFFull))
    throw EArgumentException("'" + AText +
                             "' is not a DWORD (0 to 4294967295, -2147483648 to -1, or 0x hex)");
  // A negative number becomes its two's complement pattern: -1 gives 0xFFFFFFFF and -2147483648
  // gives 0x80000000. For -0 the cast cuts 0x100000000 to 0.
  return static_cast<uint32_t>(Negative ? 0x100000000ull - Value : Value);
}

std::vector<uint8_t> ParseBinaryText(const std::string& AText) {
  std::string Digits;
  for (char C : AText)
    if (C != ',' && C != ' ') Digits += C;
  std::vector<uint8_t> Bytes;
  // Separators are gone by now wherever they stood, so "01,ff" and "0 1ff" give the same two
  // bytes. An odd count such as "01f" raises; empty text gives no bytes.
  bool Ok = Digits.size() % 2 == 0;
  for (size_t I = 0; Ok && I < Digits.size(); I += 2) {
    // Both characters are tested before the conversion, since stoul would also accept a sign, as
    // in "+1".
    Ok = std::isxdigit(static_cast<unsigned char>(Digits[I])) &&
         std::isxdigit(static_cast<unsigned char>(Digits[I + 1]));
    if (Ok) Bytes.push_back(static_cast<uint8_t>(std::stoul(Digits.substr(I, 2), nullptr, 16)));
  }
  if (!Ok)
    throw EArgumentException("'" + AText +
                             "' is not binary data (hex bytes such as 01,ff or 01ff)");
  return Bytes;
}

void ApplySection(TRegistryStore& AStore, const TRegFileSection& ASection) {
  if (ASection.Delete) {
    AStore.DeleteKey(ASection.Path);  // deleting a missing key is no error, as in regedit
    return;
  }
  auto Key = AStore.OpenKey(ASection.Path, true, false);
  // Entries are applied in file order. One without a value deletes that name, and a missing name
  // is no error here, unlike in DeleteKeyOrValue.
  for (const TRegFileValue& Value : ASection.Values) {
    if (Value.Value)
      Key->WriteValue(Value.Name, *Value.Value);
    else
      Key->DeleteValue(Value.Name);
  }
}
}  // namespace

TRegKeyArgument ParseKeyArgument(const std::string& AText) {
  // Without a backslash the whole text is the hive name and the path stays empty.
  size_t Slash = AText.find('\\');
  auto Hive = ParseHiveName(AText.substr(0, Slash));
  if (!Hive)
    throw EArgumentException(
        "'" + AText +
        "' does not begin with a hive (HKCU, HKLM, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE)");
  std::string Path;
  if (Slash != std::string::npos)
    for (const std::string& Name : SplitKeyPath(AText.substr(Slash)))
      Path += (Path.empty() ? "" : "\\") + Name;
  return {*Hive, Path};
}

TRegValue ParseValueArgument(const std::string& AType, const std::string& AText) {
  // The words below must be spelled as FoldRegName returns them, or they would not match.
  std::string Type = FoldRegName(AType);
  if (Type == "reg_sz" || Type == "string") return TRegValue::String(AText);
  if (Type == "reg_expand_sz" || Type == "expand") return TRegValue::ExpandString(AText);
  if (Type == "reg_dword" || Type == "dword") return TRegValue::Dword(ParseDwordText(AText));
  if (Type == "reg_binary" || Type == "binary") return TRegValue::Bytes(ParseBinaryText(AText));
  throw EArgumentException("Unknown value type '" + AType +
                           "' (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY)");
}

namespace {
// The key with everything below it, and its path in the stored spelling.
std::pair<TRegKeyArgument, TRegTree> ReadKeyTree(const TRegKeyArgument& AKey) {
  TRegistryStore Store(AKey.Hive);
  std::optional<TRegTree> Tree = Store.ReadTree(AKey.Path);
  // The key is opened besides reading the tree because its Path gives the stored spelling, which
  // may differ from the one typed.
  auto Key = Store.OpenKey(AKey.Path, false, true);
  if (!Tree || !Key) NoSuchKey(AKey);
  return {{AKey.Hive, Key->Path()}, std::move(*Tree)};
}
}  // namespace

void ListKey(const TRegKeyArgument& AKey, std::ostream& AOut) {
  auto [Stored, Tree] = ReadKeyTree(AKey);
  AOut << FullName(Stored) << "\n";
  for (const auto& [Name, Value] : Tree.Values)
    AOut << "    " << (Name.empty() ? "(Default)" : Name) << "    " << TypeName(Value)
         << "    " << DisplayData(Value) << "\n";
  // The tree goes all the way down, but only the direct subkeys are listed, by path and without
  // their values.
  for (const TRegTree& SubKey : Tree.SubKeys)
    AOut << "\n" << FullName(Stored) << "\\" << SubKey.Name << "\n";
}

std::string ExportKey(const TRegKeyArgument& AKey) {
  auto [Stored, Tree] = ReadKeyTree(AKey);
  return FormatRegFile(Stored.Hive, Stored.Path, Tree);
}

void ImportRegFile(const std::string& AText) {
  // Parsing comes before any store is opened, so a malformed file raises with nothing written.
  std::vector<TRegFileSection> Sections = ParseRegFile(AText);
  std::map<TRegHive, std::unique_ptr<TRegistryStore>> Stores;
  for (const TRegFileSection& Section : Sections)
    if (!Stores.count(Section.Hive))
      Stores[Section.Hive] = std::make_unique<TRegistryStore>(Section.Hive);
  // The transactions of the hives are nested, so that a failure in any of them
  // leaves every hive unchanged.
  std::function<void(std::map<TRegHive, std::unique_ptr<TRegistryStore>>::iterator)> Apply =
      [&](auto AStore) {
        // With two hives, Apply opens the first transaction, calls itself inside it to open the
        // second, and here, inside both, writes all sections in file order. An exception therefore
        // passes through each open transaction on its way out. A file without sections gets here
        // at once and writes nothing.
        if (AStore == Stores.end()) {
          for (const TRegFileSection& Section : Sections)
            ApplySection(*Stores[Section.Hive], Section);
          return;
        }
        AStore->second->Transaction([&] { Apply(std::next(AStore)); });
      };
  Apply(Stores.begin());
}

void SetValue(const TRegKeyArgument& AKey, const std::string& AName, const TRegValue& AValue) {
  // The temporary store lives until the end of the whole statement, so it outlasts the key opened
  // from it.
  TRegistryStore(AKey.Hive).OpenKey(AKey.Path, true, false)->WriteValue(AName, AValue);
}

void DeleteKeyOrValue(const TRegKeyArgument& AKey, const std::optional<std::string>& AName) {
  TRegistryStore Store(AKey.Hive);
  if (!AName) {
    if (AKey.Path.empty()) throw EArgumentException("The top of a hive cannot be deleted");
    // DeleteKey reports a missing key by its result, which becomes an error here, while an import
    // ignores it.
    if (!Store.DeleteKey(AKey.Path)) NoSuchKey(AKey);
    return;
  }
  auto Key = Store.OpenKey(AKey.Path, false, false);
  if (!Key) NoSuchKey(AKey);
  if (!Key->DeleteValue(*AName))
    throw ERegistryException("The key " + FullName(AKey) + " has no value '" + *AName + "'");
}
