/*
 * Collects the trusted public keys into one list, the built-in ones first and then those of the
 * machine's registry key. A registry key that does not open adds nothing, but an entry that
 * FromBase64 refuses ends the whole load with ETrustError, so a caller never gets a list with a
 * bad key left out.
 */
#include "TrustedKeys.h"

#include <sstream>

#include "platform/Registry.h"
#include "trust/TrustError.h"

namespace {

// Base64 keys separated by spaces, defined by the build; empty by default.
#ifndef UPDATER_TRUSTED_KEYS
#define UPDATER_TRUSTED_KEYS ""
#endif

void AddBuiltInKeys(std::vector<TPublicKey>& AKeys) {
  std::istringstream Words(UPDATER_TRUSTED_KEYS);
  std::string Word;
  while (Words >> Word) AKeys.push_back(TPublicKey::FromBase64(Word));
}

void AddMachineKeys(std::vector<TPublicKey>& AKeys) {
  TRegistryStore Store(TRegHive::LocalMachine);
  std::unique_ptr<TRegistryKey> Key = Store.OpenKey(TrustedKeysRegistryKey, false, true);
  if (!Key) return;
  for (const std::string& Name : Key->GetValueNames()) {
    std::optional<TRegValue> Value = Key->FindValue(Name);
    // Values of other types are passed over without an error.
    if (!Value || (Value->Type != TRegDataType::rdString && Value->Type != TRegDataType::rdExpandString)) continue;
    try {
      AKeys.push_back(TPublicKey::FromBase64(Value->Text));
    } catch (const ETrustError& E) {
      // FromBase64 cannot know where its text came from, so the value's name and place are added
      // here.
      throw ETrustError("trusted key \"" + Name + "\" of " + Key->FullName() + ": " + E.Message());
    }
  }
}

}  // namespace

std::vector<TPublicKey> LoadTrustedKeys() {
  std::vector<TPublicKey> Keys;
  AddBuiltInKeys(Keys);
  AddMachineKeys(Keys);
  return Keys;
}
