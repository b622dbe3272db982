// TKsRegistry: typed access to the values of one registry key, RootSection + Section
// below one hive; reads open the key (creating it) and leave it open, writes open,
// write and close. Owns its registry store and open key; one thread per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/DateTime.h"

class TRegistryStore;
class TRegistryKey;

enum TTypeSection { tHKEY_LOCAL_MACHINE, tHKEY_CURRENT_USER };
enum TTypeAccess { tKEY_ALL_ACCESS, tKEY_READ, tKEY_WRITE };

// The access masks that the access kinds stand for.
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// A currency amount as a whole number of ten-thousandths (12.5 is 125000).
struct TCurrency {
  int64_t Units = 0;
  bool operator==(const TCurrency&) const = default;
};

class TKsRegistry {
 public:
  // RootSection "\Software\", no section, the current user's hive, full access.
  TKsRegistry();
  explicit TKsRegistry(const std::string& ASection);
  static std::unique_ptr<TKsRegistry> CreateSection(const std::string& ASection);
  ~TKsRegistry();
  TKsRegistry(const TKsRegistry&) = delete;
  TKsRegistry& operator=(const TKsRegistry&) = delete;

  const std::string& Section() const { return FSection; }
  void SetSection(const std::string& ASection) { FSection = ASection; }
  // "" keeps the section, "Empty" in any letter case clears it, other text becomes it.
  void SetSectionWithRules(const std::string& ASection);
  const std::string& RootSection() const { return FRootSection; }
  // A value that is not empty is given a trailing backslash when it has none.
  void SetRootSection(const std::string& ARootSection);
  TTypeSection TypeSection() const { return FTypeSection; }
  // Switches the hive; a key that is open is closed.
  void SetTypeSection(TTypeSection ATypeSection);
  TTypeAccess TypeAccess() const { return FTypeAccess; }
  // The access of the keys opened from now on. With tKEY_READ writes raise.
  void SetTypeAccess(TTypeAccess ATypeAccess);
  // The access mask of TypeAccess.
  uint32_t AccessMask() const;

  // Closes the current key, then opens RootSection + Section, creating it when
  // missing. Raises Exception "Impossible to open section in the registry, the
  // path:  <hive><root><section>" when that fails.
  void Open();
  void Close();
  // Opens the key; whether it holds the value.
  bool ValueExists(const std::string& AName);
  // Deletes the key RootSection + Section with everything below it; false when it
  // does not exist or cannot be deleted.
  bool DeleteKey();
  // Deletes the value from the key that is open; false when no key is open, there is
  // no such value, or it cannot be deleted.
  bool DeleteValue(const std::string& AName);

  // Strict reads raise Exception "Parameter <name> not found in the registry, the
  // path: <full path>" for a missing value; reads with a default give the default.
  // Both raise the store's data type error when the value has another type.
  int ReadInteger(const std::string& AName);
  int ReadInteger(const std::string& AName, int ADefault);
  bool ReadBool(const std::string& AName);
  bool ReadBool(const std::string& AName, bool ADefault);
  std::string ReadString(const std::string& AName);
  std::string ReadString(const std::string& AName, const std::string& ADefault);
  double ReadFloat(const std::string& AName);
  double ReadFloat(const std::string& AName, double ADefault);
  TDateTime ReadDate(const std::string& AName);
  TDateTime ReadDate(const std::string& AName, TDateTime ADefault);
  TDateTime ReadTime(const std::string& AName);
  TDateTime ReadTime(const std::string& AName, TDateTime ADefault);
  TDateTime ReadDateTime(const std::string& AName);
  TDateTime ReadDateTime(const std::string& AName, TDateTime ADefault);
  TCurrency ReadCurrency(const std::string& AName);
  TCurrency ReadCurrency(const std::string& AName, TCurrency ADefault);
  // Copies the binary value into the buffer; gives its size. A value larger than
  // the buffer is a data type error.
  int ReadBinaryData(const std::string& AName, void* ABuffer, int ABufSize);

  // Each write opens the key, writes, and closes the key whatever happened.
  void WriteInteger(const std::string& AName, int AValue);
  void WriteBool(const std::string& AName, bool AValue);
  void WriteString(const std::string& AName, const std::string& AValue);
  void WriteExpandString(const std::string& AName, const std::string& AValue);
  void WriteFloat(const std::string& AName, double AValue);
  void WriteDate(const std::string& AName, TDateTime AValue);
  void WriteTime(const std::string& AName, TDateTime AValue);
  void WriteDateTime(const std::string& AName, TDateTime AValue);
  void WriteCurrency(const std::string& AName, TCurrency AValue);
  void WriteBinaryData(const std::string& AName, const void* ABuffer, int ABufSize);

  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
  std::string RootName() const;
  // RootName + RootSection + Section, the path that error messages name.
  std::string FullPath() const;

 private:
  std::string KeyPath() const { return FRootSection + FSection; }
  void RequireValue(const std::string& AName);
  // Opens the key; true when it holds the value (reads with a default).
  bool OpenAndFind(const std::string& AName);
  // Opens, checks that the value exists (strict reads).
  void OpenAndRequire(const std::string& AName);
  double ReadDouble(const std::string& AName);
  int64_t ReadInt64(const std::string& AName);
  // Opens, runs the write, closes.
  template <typename TWrite>
  void Write(TWrite AWrite);
  void WriteBytes(const std::string& AName, const void* ABuffer, size_t ASize);

  std::unique_ptr<TRegistryStore> FReg;
  std::unique_ptr<TRegistryKey> FKey;  // the open key, if any
  std::string FSection;
  TTypeSection FTypeSection = tHKEY_CURRENT_USER;
  TTypeAccess FTypeAccess = tKEY_ALL_ACCESS;
  std::string FRootSection = "\\Software\\";
};
