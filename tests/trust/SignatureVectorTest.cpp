// A manifest signed once with the openssl command line ("openssl dgst -sha256 -sign"),
// its public key and signature kept here as bytes: checks the verification of each
// build (libcrypto on Linux, CNG on Windows) against the same fixed data, where no
// signing tool runs.
#include <gtest/gtest.h>

#include "trust/ManifestSignature.h"

namespace {

const std::string Manifest =
    "Updater manifest 1\nserial 7\nexpires 2030-01-01T00:00:00Z\n"
    "file 2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824 5 a.bpl\n";
const char* const PublicKey =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEEced49mhbZKYlgvzZqwlRa77cDfw4ydjiGXF8eylvUvppeSpyNJeroh4YmiRyvtPywH9x0BnVxDPHHYzwWvJPw==";
const char* const SignatureHex =
    "3045022033d94b0de9861cecb10ff6c02b0699016f3b034fcbc42cd9e29dab3a4be1d74d022100838de564913f2e993aee2a2cc00266af18"
    "3da4f55b7b16501294cfca8407193f";

std::string FromHex(const std::string& AHex) {
  std::string Bytes;
  for (size_t I = 0; I + 1 < AHex.size(); I += 2) Bytes += static_cast<char>(std::stoi(AHex.substr(I, 2), nullptr, 16));
  return Bytes;
}

TEST(SignatureVectorTest, TheOpensslSignatureVerifiesAndNoAlteredOne) {
  TPublicKey Key = TPublicKey::FromBase64(PublicKey);
  const std::string Signature = FromHex(SignatureHex);
  EXPECT_TRUE(VerifySignature(Key, Manifest, Signature));
  std::string OtherData = Manifest;
  OtherData[26] ^= 1;  // the serial number's digit
  EXPECT_FALSE(VerifySignature(Key, OtherData, Signature));
  std::string OtherSignature = Signature;
  OtherSignature[40] ^= 1;
  EXPECT_FALSE(VerifySignature(Key, Manifest, OtherSignature));
  EXPECT_FALSE(VerifySignature(Key, Manifest, Signature.substr(0, Signature.size() - 2)));
}

}  // namespace
