// The administrator's private key: an ECDSA P-256 key made, kept in a PEM file that
// only its owner may read, and used to sign manifests (a DER signature over SHA-256
// of the bytes, as "openssl dgst -sha256 -sign" makes). One thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "trust/ManifestSignature.h"

struct evp_pkey_st;

class TSigningKey {
 public:
  // A new random key.
  static TSigningKey Generate();
  // The key of a PEM file ("PRIVATE KEY" or "EC PRIVATE KEY"); raises ETrustError.
  static TSigningKey Load(const std::string& APath);
  TSigningKey(TSigningKey&&) noexcept;
  TSigningKey& operator=(TSigningKey&&) noexcept;
  ~TSigningKey();

  // Writes the key as PKCS#8 PEM to a new file of mode 0600; an existing file is
  // never replaced (raises ETrustError).
  void SavePrivate(const std::string& APath) const;
  TPublicKey PublicKey() const;
  std::string Sign(std::string_view AData) const;

 private:
  explicit TSigningKey(evp_pkey_st* AKey) : FKey(AKey) {}
  evp_pkey_st* FKey;
};
