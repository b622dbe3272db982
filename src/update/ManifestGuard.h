// TManifestGuard: what an update engine checks when an administrator has configured
// a trusted key. The manifest of the reference copy and its signature are accepted
// first (signed by a trusted key, serial number not below the highest that this
// client folder accepted before, not expired); then every file to install must be
// listed, with the listed size and SHA-256, and no listed file may be removed. Each
// refusal is logged and raised as ENError naming the file and the reason. Owned by
// an engine for one run; one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trust/ManifestSignature.h"
#include "trust/Sha256.h"
#include "trust/UpdateManifest.h"

class TManifestGuard {
 public:
  static constexpr const char* ManifestName = "update.manifest";
  static constexpr const char* SignatureName = "update.manifest.sig";
  static constexpr size_t MaxSignatureSize = 4096;
  // Where the highest accepted serial number of each client folder is kept (current
  // user's hive, one string value per folder).
  static constexpr const char* SerialsRegistryKey = "Software\\Orvel\\Updater\\ManifestSerials";

  // A guard with the trusted keys, or nullptr when none is configured (the protocol's
  // own rules hold then). A broken key configuration raises ENError.
  static std::unique_ptr<TManifestGuard> ForClient(const std::string& AClientFolder);
  TManifestGuard(std::vector<TPublicKey> AKeys, std::string AClientFolder);

  // Whether a key (a server name may lead with a backslash) is the manifest's or its
  // signature's in the root: they describe the release and are no client files.
  static bool IsManifestName(const std::string& AKey);
  // The seconds since 1970 UTC now.
  static int64_t UtcNow();

  // Checks and takes the manifest, and records its serial number as the highest
  // accepted. Raises as described above; a missing manifest is refused by the
  // engine that could not fetch it (RefuseMissing).
  void Accept(const std::string& AManifest, const std::string& ASignature, int64_t ANow);
  [[noreturn]] static void RefuseMissing(const std::string& AName, const std::string& AReason);
  // Whether a manifest was accepted: the file checks below need one.
  bool Accepted() const { return FManifest.has_value(); }

  // The listed file of the key; raises when the manifest does not list it.
  const TManifestFile& Listed(const std::string& AKey) const;
  bool IsListed(const std::string& AKey) const;
  // Raises when the size is not the listed one.
  void CheckSize(const std::string& AKey, int64_t ASize) const;
  // Raises when the size or the digest is not the listed one.
  void CheckContent(const std::string& AKey, int64_t ASize, const TSha256::TDigest& ADigest) const;
  // The same for a file on disk (a file that cannot be read is refused too).
  void CheckFile(const std::string& AKey, const std::string& APath) const;
  // The same for a staged file, which goes when it is refused: the client folder
  // keeps no file that the check has found foreign.
  void CheckStagedFile(const std::string& AKey, const std::string& APath) const;
  // Whether the file on disk holds exactly the listed content.
  bool MatchesFile(const std::string& AKey, const std::string& APath) const;
  // Raises when the key is listed: a file of the release is never removed.
  void CheckRemoval(const std::string& AKey) const;

  // Logs "Обновление отклонено: <text>" and raises it as ENError.
  [[noreturn]] static void Refuse(const std::string& AText);

 private:
  void CheckSignature(const std::string& AManifest, const std::string& ASignature) const;
  void CheckSerial(int64_t ASerial) const;

  std::vector<TPublicKey> FKeys;
  std::string FClientFolder;
  std::optional<TUpdateManifest> FManifest;
};
