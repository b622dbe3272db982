// The signature check of a manifest: an ECDSA P-256 signature (DER, as
// "openssl dgst -sha256 -sign key.pem" writes it) over SHA-256 of the manifest's
// bytes, checked against a public key. TPublicKey holds one such key as the DER of
// its SubjectPublicKeyInfo; its one-line form is that DER in base64 (what the
// machine hive keeps and "updater-sign keygen" prints). Value objects; any thread.
#pragma once

#include <string>
#include <string_view>

class TPublicKey {
 public:
  // Raises ETrustError unless the text is the base64 of an EC P-256 public key.
  static TPublicKey FromBase64(std::string_view AText);
  // The same from a PEM "PUBLIC KEY" block.
  static TPublicKey FromPem(std::string_view AText);

  const std::string& Der() const { return FDer; }
  std::string Base64() const;
  // A short name of the key: the first 16 hex digits of the SHA-256 of its DER.
  std::string Id() const;

 private:
  explicit TPublicKey(std::string ADer) : FDer(std::move(ADer)) {}
  std::string FDer;
};

// Whether the signature is a valid one of the key over the bytes; a signature that
// does not parse is not valid.
bool VerifySignature(const TPublicKey& AKey, std::string_view AData, std::string_view ASignature);
