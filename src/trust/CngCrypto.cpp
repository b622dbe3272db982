// The trust units' cryptography on CNG and the certificate functions of Windows
// (CryptoBackend.h): SHA-256 through BCrypt, the public key imported from its
// SubjectPublicKeyInfo, and the DER signature turned into the r|s form that
// BCryptVerifySignature takes.
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "trust/CryptoBackend.h"
#include "trust/TrustError.h"

namespace {

// Each half of the r|s signature is brought to this width, so the raw form that VerifyP256 builds
// has 64 bytes.
constexpr size_t CoordinateSize = 32;  // P-256

// Opened on the first call and kept until the process ends; the static is initialised once even
// when several threads arrive together. A failed opening is kept as well: the handle stays null,
// and the TSha256 constructor raises on it.
BCRYPT_ALG_HANDLE Sha256Provider() {
  static BCRYPT_ALG_HANDLE const Provider = [] {
    BCRYPT_ALG_HANDLE Handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&Handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return BCRYPT_ALG_HANDLE{};
    return Handle;
  }();
  return Provider;
}

[[noreturn]] void RaiseDigest(const char* AWhat) { throw ETrustError(std::string("SHA-256: ") + AWhat + " failed"); }

struct TLocalFree {
  void operator()(void* AMemory) const { LocalFree(AMemory); }
};

// The decoded structure of a DER text, or null.
template <class T>
std::unique_ptr<T, TLocalFree> Decode(LPCSTR AType, std::string_view ADer) {
  // CRYPT_DECODE_ALLOC_FLAG makes the function allocate the block itself, which LocalFree must
  // release. The strings and blobs that the structure points to lie in that same block, so they
  // live only as long as the returned pointer.
  void* Decoded = nullptr;
  DWORD Size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, AType, reinterpret_cast<const BYTE*>(ADer.data()),
                           static_cast<DWORD>(ADer.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &Decoded, &Size))
    return nullptr;
  return std::unique_ptr<T, TLocalFree>(static_cast<T*>(Decoded));
}

bool IsP256Info(const CERT_PUBLIC_KEY_INFO& AInfo) {
  if (!AInfo.Algorithm.pszObjId || std::strcmp(AInfo.Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) != 0) return false;
  // The algorithm parameters of an EC key name its curve as a DER object identifier. That decodes
  // to a pointer to a dotted string, hence the extra level in Decode<char*> and *Curve.
  auto Curve = Decode<char*>(X509_OBJECT_IDENTIFIER,
                             std::string_view(reinterpret_cast<const char*>(AInfo.Algorithm.Parameters.pbData),
                                              AInfo.Algorithm.Parameters.cbData));
  return Curve && std::strcmp(*Curve, szOID_ECC_CURVE_P256) == 0;
}

// A little-endian integer of the signature as CoordinateSize big-endian bytes.
bool AppendCoordinate(const CRYPT_UINT_BLOB& AValue, std::vector<BYTE>& AOut) {
  std::vector<BYTE> BigEndian(AValue.pbData, AValue.pbData + AValue.cbData);
  std::reverse(BigEndian.begin(), BigEndian.end());
  // Leading zeros are dropped first, so that the length test counts significant bytes only; then
  // zeros fill up to 32. The blob 02 01 becomes 01 02 and is written after 30 zero bytes, while a
  // value of 33 significant bytes is refused.
  size_t Skip = 0;
  while (Skip < BigEndian.size() && BigEndian[Skip] == 0) ++Skip;
  if (BigEndian.size() - Skip > CoordinateSize) return false;
  AOut.insert(AOut.end(), CoordinateSize - (BigEndian.size() - Skip), 0);
  AOut.insert(AOut.end(), BigEndian.begin() + static_cast<std::ptrdiff_t>(Skip), BigEndian.end());
  return true;
}

}  // namespace

struct TSha256::TState {
  BCRYPT_HASH_HANDLE Hash = nullptr;
  ~TState() {
    // Still null when the constructor raised because no hash could be created.
    if (Hash) BCryptDestroyHash(Hash);
  }
};

TSha256::TSha256() : FState(std::make_unique<TState>()) {
  // With no buffer given, BCrypt allocates the memory of the hash object itself and
  // BCryptDestroyHash releases it.
  if (!Sha256Provider() || BCryptCreateHash(Sha256Provider(), &FState->Hash, nullptr, 0, nullptr, 0,
                                            BCRYPT_HASH_REUSABLE_FLAG) != 0)
    RaiseDigest("init");
}

// Defaulted here because deleting FState needs the complete TState, which the header only
// declares.
TSha256::~TSha256() = default;

void TSha256::Update(const void* AData, size_t ASize) {
  const BYTE* Data = static_cast<const BYTE*>(AData);
  // BCryptHashData takes at most 4 GiB - 1 per call.
  for (size_t Done = 0; Done < ASize;) {
    // 2.5 GiB go in as parts of 1, 1 and 0.5 GiB; the cap also keeps the cast to ULONG from losing
    // bits.
    ULONG Part = static_cast<ULONG>(std::min<size_t>(ASize - Done, 1u << 30));
    if (BCryptHashData(FState->Hash, const_cast<BYTE*>(Data + Done), Part, 0) != 0) RaiseDigest("update");
    Done += Part;
  }
}

TSha256::TDigest TSha256::Final() {
  TDigest Digest{};
  // A reusable hash starts anew after its digest is taken.
  if (BCryptFinishHash(FState->Hash, Digest.data(), static_cast<ULONG>(Digest.size()), 0) != 0) RaiseDigest("final");
  return Digest;
}

namespace crypto_backend {

bool IsP256PublicKey(std::string_view ADer) {
  auto Info = Decode<CERT_PUBLIC_KEY_INFO>(X509_PUBLIC_KEY_INFO, ADer);
  return Info && IsP256Info(*Info);
}

std::string PemPublicKeyToDer(std::string_view APem) {
  static constexpr std::string_view Begin = "-----BEGIN PUBLIC KEY-----", End = "-----END PUBLIC KEY-----";
  size_t From = APem.find(Begin), To = APem.find(End);
  if (From == std::string_view::npos || To == std::string_view::npos || To < From) return {};
  // The block keeps both marker lines, which CRYPT_STRING_BASE64HEADER expects, and leaves out the
  // text around them.
  std::string_view Block = APem.substr(From, To + End.size() - From);
  DWORD Size = 0;
  if (!CryptStringToBinaryA(Block.data(), static_cast<DWORD>(Block.size()), CRYPT_STRING_BASE64HEADER, nullptr, &Size,
                            nullptr, nullptr))
    return {};
  std::string Der(Size, '\0');
  // The call above only reports the size needed; this one fills the buffer and sets Size to the
  // bytes written, to which Der is then cut.
  if (!CryptStringToBinaryA(Block.data(), static_cast<DWORD>(Block.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(Der.data()), &Size, nullptr, nullptr))
    return {};
  Der.resize(Size);
  return Der;
}

bool VerifyP256(std::string_view AKeyDer, std::string_view AData, std::string_view ASignature) {
  auto Info = Decode<CERT_PUBLIC_KEY_INFO>(X509_PUBLIC_KEY_INFO, AKeyDer);
  auto Signature = Decode<CERT_ECC_SIGNATURE>(X509_ECC_SIGNATURE, ASignature);
  // A key or signature that does not decode gives false here, before a key handle exists that
  // would have to be destroyed.
  if (!Info || !IsP256Info(*Info) || !Signature) return false;
  std::vector<BYTE> Raw;
  if (!AppendCoordinate(Signature->r, Raw) || !AppendCoordinate(Signature->s, Raw)) return false;
  BCRYPT_KEY_HANDLE Key = nullptr;
  if (!CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, Info.get(), 0, nullptr, &Key)) return false;
  TSha256::TDigest Digest = TSha256::Of(AData);
  // ECDSA has no padding, hence the null second argument. A wrong signature and a failed call both
  // give a status other than 0, so both count as not valid.
  NTSTATUS Status = BCryptVerifySignature(Key, nullptr, Digest.data(), static_cast<ULONG>(Digest.size()), Raw.data(),
                                          static_cast<ULONG>(Raw.size()), 0);
  BCryptDestroyKey(Key);
  return Status == 0;
}

}  // namespace crypto_backend
