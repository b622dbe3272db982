#include "ManifestSignature.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "common/Base64.h"
#include "trust/Sha256.h"
#include "trust/TrustError.h"

namespace {

struct TKeyFree {
  void operator()(EVP_PKEY* AKey) const { EVP_PKEY_free(AKey); }
};
using TKeyPtr = std::unique_ptr<EVP_PKEY, TKeyFree>;

struct TContextFree {
  void operator()(EVP_MD_CTX* AContext) const { EVP_MD_CTX_free(AContext); }
};

TKeyPtr ParseDer(std::string_view ADer) {
  const unsigned char* Data = reinterpret_cast<const unsigned char*>(ADer.data());
  TKeyPtr Key(d2i_PUBKEY(nullptr, &Data, static_cast<long>(ADer.size())));
  if (!Key || Data != reinterpret_cast<const unsigned char*>(ADer.data()) + ADer.size()) return nullptr;
  return Key;
}

bool IsP256(EVP_PKEY* AKey) {
  char Group[64] = {};
  size_t Length = 0;
  return EVP_PKEY_is_a(AKey, "EC") &&
         EVP_PKEY_get_utf8_string_param(AKey, OSSL_PKEY_PARAM_GROUP_NAME, Group, sizeof Group, &Length) == 1 &&
         std::strcmp(Group, "prime256v1") == 0;
}

TKeyPtr RequireP256(std::string_view ADer) {
  TKeyPtr Key = ParseDer(ADer);
  if (!Key) throw ETrustError("the public key does not parse");
  if (!IsP256(Key.get())) throw ETrustError("the public key is not an ECDSA P-256 key");
  return Key;
}

}  // namespace

TPublicKey TPublicKey::FromBase64(std::string_view AText) {
  std::string Der;
  if (!DecodeBase64(AText, Der) || Der.empty()) throw ETrustError("the public key is not base64 text");
  RequireP256(Der);
  return TPublicKey(std::move(Der));
}

TPublicKey TPublicKey::FromPem(std::string_view AText) {
  std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new_mem_buf(AText.data(), static_cast<int>(AText.size())),
                                                 &BIO_free);
  TKeyPtr Key(Bio ? PEM_read_bio_PUBKEY(Bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!Key) throw ETrustError("no PEM public key found");
  unsigned char* Der = nullptr;
  int Length = i2d_PUBKEY(Key.get(), &Der);
  if (Length <= 0) throw ETrustError("the public key cannot be written as DER");
  std::string Bytes(reinterpret_cast<char*>(Der), static_cast<size_t>(Length));
  OPENSSL_free(Der);
  RequireP256(Bytes);
  return TPublicKey(std::move(Bytes));
}

std::string TPublicKey::Base64() const { return EncodeBase64(FDer); }

std::string TPublicKey::Id() const { return DigestToHex(TSha256::Of(FDer)).substr(0, 16); }

bool VerifySignature(const TPublicKey& AKey, std::string_view AData, std::string_view ASignature) {
  TKeyPtr Key = ParseDer(AKey.Der());
  std::unique_ptr<EVP_MD_CTX, TContextFree> Context(EVP_MD_CTX_new());
  if (!Key || !Context) return false;
  if (EVP_DigestVerifyInit(Context.get(), nullptr, EVP_sha256(), nullptr, Key.get()) != 1) return false;
  return EVP_DigestVerify(Context.get(), reinterpret_cast<const unsigned char*>(ASignature.data()),
                          ASignature.size(), reinterpret_cast<const unsigned char*>(AData.data()),
                          AData.size()) == 1;
}
