// The public keys that an update's manifest must be signed with: those built into the
// program at configure time (UPDATER_TRUSTED_KEYS) and the string values of the
// machine-wide key HKLM\Software\Orvel\Updater\TrustedKeys, which only administrators
// may write. Never the settings file, the user's hive or the server: whoever can
// write those must not be able to choose what is installed. Any thread.
#pragma once

#include <string>
#include <vector>

#include "trust/ManifestSignature.h"

// The machine-hive key whose string values are trusted keys (base64 DER each).
inline constexpr const char* TrustedKeysRegistryKey = "Software\\Orvel\\Updater\\TrustedKeys";

// The built-in keys and those of the machine hive; empty when none is configured.
// A value that is not a P-256 public key raises ETrustError naming it: a broken
// configuration must not silently turn the checks off.
std::vector<TPublicKey> LoadTrustedKeys();
