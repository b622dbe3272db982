// The trust units' cryptography on libcrypto (CryptoBackend.h).
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "trust/CryptoBackend.h"
#include "trust/TrustError.h"

struct TSha256::TState {
  // The allocation may fail and leave this null; the TSha256 constructor tests it before the first
  // use.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

namespace {

[[noreturn]] void RaiseDigest(const char* AWhat) { throw ETrustError(std::string("SHA-256: ") + AWhat + " failed"); }

struct TKeyFree {
  void operator()(EVP_PKEY* AKey) const { EVP_PKEY_free(AKey); }
};
using TKeyPtr = std::unique_ptr<EVP_PKEY, TKeyFree>;

TKeyPtr ParseDer(std::string_view ADer) {
  const unsigned char* Data = reinterpret_cast<const unsigned char*>(ADer.data());
  TKeyPtr Key(d2i_PUBKEY(nullptr, &Data, static_cast<long>(ADer.size())));
  // d2i_PUBKEY moves Data past the bytes it consumed. Unless it stops exactly at the end,
  // something follows the key and the whole text is refused: a 91-byte key with one byte after it
  // stops at 91 of 92.
  if (!Key || Data != reinterpret_cast<const unsigned char*>(ADer.data()) + ADer.size()) return nullptr;
  return Key;
}

bool IsP256(EVP_PKEY* AKey) {
  char Group[64] = {};
  size_t Length = 0;
  // The group name is asked for only once the key is known to be EC; "prime256v1" is the name
  // OpenSSL gives to P-256.
  return EVP_PKEY_is_a(AKey, "EC") &&
         EVP_PKEY_get_utf8_string_param(AKey, OSSL_PKEY_PARAM_GROUP_NAME, Group, sizeof Group, &Length) == 1 &&
         std::strcmp(Group, "prime256v1") == 0;
}

}  // namespace

TSha256::TSha256() : FState(std::make_unique<TState>()) {
  if (!FState->Context || EVP_DigestInit_ex(FState->Context.get(), EVP_sha256(), nullptr) != 1) RaiseDigest("init");
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* AData, size_t ASize) {
  // An empty piece is skipped, so the null pointer that an empty view may carry does not reach the
  // library.
  if (ASize > 0 && EVP_DigestUpdate(FState->Context.get(), AData, ASize) != 1) RaiseDigest("update");
}

TSha256::TDigest TSha256::Final() {
  TDigest Digest{};
  unsigned int Length = 0;
  if (EVP_DigestFinal_ex(FState->Context.get(), Digest.data(), &Length) != 1 || Length != Digest.size())
    RaiseDigest("final");
  // A finished context takes no more data until it is initialised again; without this the object
  // could not start anew after Final.
  if (EVP_DigestInit_ex(FState->Context.get(), EVP_sha256(), nullptr) != 1) RaiseDigest("init");
  return Digest;
}

namespace crypto_backend {

bool IsP256PublicKey(std::string_view ADer) {
  TKeyPtr Key = ParseDer(ADer);
  return Key && IsP256(Key.get());
}

std::string PemPublicKeyToDer(std::string_view APem) {
  // The BIO reads the caller's text in place without copying it, so APem must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new_mem_buf(APem.data(), static_cast<int>(APem.size())),
                                                 &BIO_free);
  TKeyPtr Key(Bio ? PEM_read_bio_PUBKEY(Bio.get(), nullptr, nullptr, nullptr) : nullptr);
  unsigned char* Der = nullptr;
  // With Der null, i2d_PUBKEY allocates the buffer, which is why it is released with OPENSSL_free
  // after the copy. The DER is encoded anew from the parsed key, not cut out of the PEM block.
  int Length = Key ? i2d_PUBKEY(Key.get(), &Der) : 0;
  if (Length <= 0) return {};
  std::string Bytes(reinterpret_cast<char*>(Der), static_cast<size_t>(Length));
  OPENSSL_free(Der);
  return Bytes;
}

bool VerifyP256(std::string_view AKeyDer, std::string_view AData, std::string_view ASignature) {
  TKeyPtr Key = ParseDer(AKeyDer);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!Key || !IsP256(Key.get()) || !Context) return false;
  if (EVP_DigestVerifyInit(Context.get(), nullptr, EVP_sha256(), nullptr, Key.get()) != 1) return false;
  // The call hashes AData and decodes the DER signature itself. It returns 1 for a valid
  // signature, and 0 or a negative number otherwise, so the result must be compared with 1 and not
  // merely tested for being non-zero.
  return EVP_DigestVerify(Context.get(), reinterpret_cast<const unsigned char*>(ASignature.data()),
                          ASignature.size(), reinterpret_cast<const unsigned char*>(AData.data()),
                          AData.size()) == 1;
}

}  // namespace crypto_backend
