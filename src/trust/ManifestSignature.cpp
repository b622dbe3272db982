/*
 * Turns base64 or PEM text into a P-256 public key and hands signature checks to the crypto
 * backend. Both factories pass the decoded DER through the same curve check before they reach the
 * private constructor, so text holding another kind of key raises ETrustError instead of giving a
 * TPublicKey.
 */
#include "ManifestSignature.h"

#include "common/Base64.h"
#include "trust/CryptoBackend.h"
#include "trust/Sha256.h"
#include "trust/TrustError.h"

namespace {

void RequireP256(std::string_view ADer) {
  if (!crypto_backend::IsP256PublicKey(ADer)) throw ETrustError("the public key is not an ECDSA P-256 public key");
}

}  // namespace

TPublicKey TPublicKey::FromBase64(std::string_view AText) {
  std::string Der;
  if (!DecodeBase64(AText, Der) || Der.empty()) throw ETrustError("the public key is not base64 text");
  RequireP256(Der);
  return TPublicKey(std::move(Der));
}

TPublicKey TPublicKey::FromPem(std::string_view AText) {
  std::string Der = crypto_backend::PemPublicKeyToDer(AText);
  if (Der.empty()) throw ETrustError("no PEM public key found");
  RequireP256(Der);
  return TPublicKey(std::move(Der));
}

std::string TPublicKey::Base64() const { return EncodeBase64(FDer); }

// Hashes the DER and not its text form, so line breaks in a PEM file do not change the name.
std::string TPublicKey::Id() const { return DigestToHex(TSha256::Of(FDer)).substr(0, 16); }

bool VerifySignature(const TPublicKey& AKey, std::string_view AData, std::string_view ASignature) {
  return crypto_backend::VerifyP256(AKey.Der(), AData, ASignature);
}
