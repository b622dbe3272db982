/*
 * Wraps an OpenSSL private key: makes or loads it, writes it as PEM, gives out its public half and
 * signs bytes with it. Each object owns its key alone and frees it in the destructor; a move hands
 * the key over. OpenSSL reports failure through return values, which the methods here turn into
 * ETrustError.
 */
#include "SigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <utility>

#include "PrivateFile.h"
#include "common/Base64.h"
#include "platform/FileSystem.h"
#include "trust/TrustError.h"

namespace {

struct TBioFree {
  void operator()(BIO* ABio) const { BIO_free(ABio); }
};
using TBioPtr = std::unique_ptr<BIO, TBioFree>;

// The pointer belongs to the BIO, so the bytes are copied out while the BIO is still alive.
std::string BioText(BIO* ABio) {
  char* Data = nullptr;
  long Length = BIO_get_mem_data(ABio, &Data);
  return std::string(Data, static_cast<size_t>(Length));
}

}  // namespace

TSigningKey TSigningKey::Generate() {
  EVP_PKEY* Key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!Key) throw ETrustError("the key could not be made");
  return TSigningKey(Key);
}

TSigningKey TSigningKey::Load(const std::string& APath) {
  std::string Text;
  if (FileSystem().ReadRegularFile(APath, 1 << 16, Text) != TFileRead::Done)
    throw ETrustError("cannot read the private key " + APath);
  // The BIO reads from Text without copying it, so Text has to outlive it. The read limit of 65536
  // bytes keeps the size within int.
  TBioPtr Bio(BIO_new_mem_buf(Text.data(), static_cast<int>(Text.size())));
  EVP_PKEY* Key = Bio ? PEM_read_bio_PrivateKey(Bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!Key) throw ETrustError("no PEM private key in " + APath);
  // Result owns the key from here on, so it is freed even when the check on the next line throws.
  TSigningKey Result(Key);
  Result.PublicKey();  // refuses a key of another kind
  return Result;
}

TSigningKey::TSigningKey(TSigningKey&& AOther) noexcept : FKey(std::exchange(AOther.FKey, nullptr)) {}

// The swap leaves the former key in AOther, whose destructor frees it; assigning an object to
// itself changes nothing.
TSigningKey& TSigningKey::operator=(TSigningKey&& AOther) noexcept {
  std::swap(FKey, AOther.FKey);
  return *this;
}

// A key that was moved from holds null, which EVP_PKEY_free accepts.
TSigningKey::~TSigningKey() { EVP_PKEY_free(FKey); }

void TSigningKey::SavePrivate(const std::string& APath) const {
  TBioPtr Bio(BIO_new(BIO_s_mem()));
  if (!Bio || PEM_write_bio_PrivateKey(Bio.get(), FKey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw ETrustError("the private key could not be written as PEM");
  WritePrivateFile(APath, BioText(Bio.get()));
}

TPublicKey TSigningKey::PublicKey() const {
  unsigned char* Der = nullptr;
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free once the
  // bytes are copied.
  int Length = i2d_PUBKEY(FKey, &Der);
  if (Length <= 0) throw ETrustError("the public key could not be written");
  std::string Bytes(reinterpret_cast<char*>(Der), static_cast<size_t>(Length));
  OPENSSL_free(Der);
  return TPublicKey::FromBase64(EncodeBase64(Bytes));  // refuses any other kind than P-256
}

std::string TSigningKey::Sign(std::string_view AData) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t Length = 0;
  // With a null buffer EVP_DigestSign only reports the greatest length the signature can have; the
  // second call signs.
  if (!Context || EVP_DigestSignInit(Context.get(), nullptr, EVP_sha256(), nullptr, FKey) != 1 ||
      EVP_DigestSign(Context.get(), nullptr, &Length, reinterpret_cast<const unsigned char*>(AData.data()),
                     AData.size()) != 1)
    throw ETrustError("the manifest could not be signed");
  std::string Signature(Length, '\0');
  if (EVP_DigestSign(Context.get(), reinterpret_cast<unsigned char*>(Signature.data()), &Length,
                     reinterpret_cast<const unsigned char*>(AData.data()), AData.size()) != 1)
    throw ETrustError("the manifest could not be signed");
  // The length of a DER signature varies with its two numbers, so the bytes beyond the real
  // length, set by the second call, are cut off.
  Signature.resize(Length);
  return Signature;
}
