/*
 * Gates an update on a signed manifest. Accept checks the signature over the raw text before
 * parsing it, then the expiry and the serial number, and only then keeps the parsed manifest in
 * FManifest, where the file checks look up their entries. Until that has succeeded, Listed refuses
 * any key and IsListed gives false. Failed checks end in Refuse, which throws, so no code after
 * them runs. The highest serial number is kept in the registry under the client folder's string,
 * so it outlasts the run.
 */
#include "ManifestGuard.h"

#include <charconv>
#include <chrono>

#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "trust/TrustError.h"
#include "trust/TrustedKeys.h"

namespace {

std::string RootKey(const std::string& AKey) { return !AKey.empty() && AKey.front() == '\\' ? AKey.substr(1) : AKey; }

// Only A is folded to lower case, so B must already be in lower case, as both manifest names are.
// Letters outside ASCII have to match byte for byte.
bool SameAscii(const std::string& A, const char* B) {
  size_t I = 0;
  for (; I < A.size() && B[I]; ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
    if (X != Y) return false;
  }
  // Both must end together, else update.manifest would match as a mere prefix of
  // update.manifest.sig.
  return I == A.size() && !B[I];
}

// The highest serial number accepted for the folder, 0 when none was.
int64_t StoredSerial(const std::string& AClientFolder) {
  TRegistryStore Store(TRegHive::CurrentUser);
  std::unique_ptr<TRegistryKey> Key = Store.OpenKey(TManifestGuard::SerialsRegistryKey, false, true);
  std::optional<TRegValue> Value = Key ? Key->FindValue(AClientFolder) : std::nullopt;
  if (!Value) return 0;
  int64_t Serial = 0;
  const std::string& Text = Value->Text;
  // from_chars stops at the first character that is no digit, so "12x" gives 12 without an error;
  // comparing End with the end of the text catches the rest. An empty text gives an error.
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Serial);
  // A damaged record must not open the way back to old releases.
  if (Error != std::errc() || End != Text.data() + Text.size())
    TManifestGuard::Refuse("запись о принятом номере манифеста повреждена: " + Text);
  return Serial;
}

void StoreSerial(const std::string& AClientFolder, int64_t ASerial) {
  TRegistryStore Store(TRegHive::CurrentUser);
  Store.OpenKey(TManifestGuard::SerialsRegistryKey, true, false)->WriteString(AClientFolder, std::to_string(ASerial));
}

}  // namespace

std::unique_ptr<TManifestGuard> TManifestGuard::ForClient(const std::string& AClientFolder) {
  std::vector<TPublicKey> Keys;
  try {
    Keys = LoadTrustedKeys();
  } catch (const ETrustError& E) {
    // Keys that fail to load must not pass for no keys at all: nullptr would turn the manifest
    // checks off.
    Refuse(E.Message());
  }
  if (Keys.empty()) return nullptr;
  return std::make_unique<TManifestGuard>(std::move(Keys), AClientFolder);
}

TManifestGuard::TManifestGuard(std::vector<TPublicKey> AKeys, std::string AClientFolder)
    : FKeys(std::move(AKeys)), FClientFolder(std::move(AClientFolder)) {}

bool TManifestGuard::IsManifestName(const std::string& AKey) {
  std::string Key = RootKey(AKey);
  return SameAscii(Key, ManifestName) || SameAscii(Key, SignatureName);
}

int64_t TManifestGuard::UtcNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void TManifestGuard::Refuse(const std::string& AText) {
  std::string Text = "Обновление отклонено: " + AText;
  WriteLog(Text);
  throw ENError(Text, -1);
}

void TManifestGuard::RefuseMissing(const std::string& AName, const std::string& AReason) {
  Refuse("нет файла " + AName + " (" + AReason + ")");
}

void TManifestGuard::Accept(const std::string& AManifest, const std::string& ASignature, int64_t ANow) {
  CheckSignature(AManifest, ASignature);
  TUpdateManifest Manifest;
  try {
    Manifest = TUpdateManifest::Parse(AManifest);
  } catch (const ETrustError& E) {
    Refuse(std::string(ManifestName) + " не читается: " + E.Message());
  }
  // A manifest counts as expired from the very second of its expiry time.
  if (Manifest.Expires() <= ANow)
    Refuse(std::string(ManifestName) + " просрочен: срок действия истёк " + FormatUtcTime(Manifest.Expires()));
  CheckSerial(Manifest.Serial());
  // Recorded before FManifest is set: if the write throws, the new manifest is not taken. The
  // number stays recorded even when the run fails later.
  StoreSerial(FClientFolder, Manifest.Serial());
  WriteLog("Манифест обновления принят: номер " + std::to_string(Manifest.Serial()) + ", действует до " +
           FormatUtcTime(Manifest.Expires()));
  FManifest = std::move(Manifest);
}

void TManifestGuard::CheckSignature(const std::string& AManifest, const std::string& ASignature) const {
  if (ASignature.empty()) Refuse(std::string(ManifestName) + " не подписан");
  // One matching key is enough, whichever of the trusted ones it is.
  for (const TPublicKey& Key : FKeys)
    if (VerifySignature(Key, AManifest, ASignature)) return;
  Refuse("подпись " + std::string(ManifestName) + " не подтверждается ни одним доверенным ключом");
}

// Serial numbers only go up: an older manifest would bring back an older release.
void TManifestGuard::CheckSerial(int64_t ASerial) const {
  int64_t Highest = StoredSerial(FClientFolder);
  // An equal number passes, so the same manifest can be used again by a later run: with 7 stored,
  // 7 and 8 pass and 6 is refused.
  if (ASerial < Highest)
    Refuse(std::string(ManifestName) + " с номером " + std::to_string(ASerial) + " старее принятого ранее (" +
           std::to_string(Highest) + ")");
}

const TManifestFile& TManifestGuard::Listed(const std::string& AKey) const {
  // Refuse does not return, so the pointer is dereferenced only when an entry was found.
  const TManifestFile* File = FManifest ? FManifest->Find(RootKey(AKey)) : nullptr;
  if (!File) Refuse("файла " + AKey + " нет в манифесте обновления");
  return *File;
}

bool TManifestGuard::IsListed(const std::string& AKey) const {
  return FManifest && FManifest->Find(RootKey(AKey)) != nullptr;
}

void TManifestGuard::CheckSize(const std::string& AKey, int64_t ASize) const {
  const TManifestFile& File = Listed(AKey);
  if (ASize != File.Size)
    Refuse("файл " + AKey + ": " + std::to_string(ASize) + " байт, а в манифесте " + std::to_string(File.Size));
}

void TManifestGuard::CheckContent(const std::string& AKey, int64_t ASize, const TSha256::TDigest& ADigest) const {
  // The size goes first, so a file of the wrong length is reported with both sizes rather than as
  // a digest mismatch.
  CheckSize(AKey, ASize);
  if (ADigest != Listed(AKey).Sha256) Refuse("файл " + AKey + ": SHA-256 не совпадает с манифестом");
}

void TManifestGuard::CheckFile(const std::string& AKey, const std::string& APath) const {
  int64_t Size = 0;
  TSha256::TDigest Digest;
  try {
    Digest = FileSha256(APath, Size);
  } catch (const ETrustError& E) {
    Refuse("файл " + AKey + " не проверен: " + E.Message());
  }
  CheckContent(AKey, Size, Digest);
}

// Any exception deletes the file, also the one for a key that is not listed, and then goes on to
// the caller unchanged.
void TManifestGuard::CheckStagedFile(const std::string& AKey, const std::string& APath) const {
  try {
    CheckFile(AKey, APath);
  } catch (...) {
    FileSystem().DeleteFile(APath);  // one that stays is made anew by the next run
    throw;
  }
}

bool TManifestGuard::MatchesFile(const std::string& AKey, const std::string& APath) const {
  // Looked up outside the try block: a key that is not listed still raises, and only a failure to
  // read the file gives false.
  const TManifestFile& File = Listed(AKey);
  try {
    int64_t Size = 0;
    TSha256::TDigest Digest = FileSha256(APath, Size);
    return Size == File.Size && Digest == File.Sha256;
  } catch (const ETrustError&) {
    return false;  // on purpose: an unreadable staged file is simply made anew
  }
}

// Before a manifest is accepted IsListed gives false and this check lets any key pass, so it has
// meaning only after Accept.
void TManifestGuard::CheckRemoval(const std::string& AKey) const {
  if (IsListed(AKey)) Refuse("файл " + AKey + " есть в манифесте, но его нет в эталонной копии");
}
