/*
 * Checks signature verification and public key parsing from two sides: with keys made in the
 * process by TSigningKey, and with keys and signatures made by the openssl command line, so that
 * the code is not tested against its own signer alone. The refusals come from changing the key,
 * the data or the signature one at a time. The command line tests run openssl in a temporary
 * folder and then read back the files it left there.
 */
#include "trust/ManifestSignature.h"

#include <gtest/gtest.h>

#include "SigningKey.h"
#include "TestSupport.h"
#include "trust/TrustError.h"

namespace {

const std::string Manifest = "Updater manifest 1\nserial 1\nexpires 2030-01-01T00:00:00Z\n";

TEST(ManifestSignatureTest, OnlyTheKeysOwnSignatureOverTheExactBytesVerifies) {
  TSigningKey Key = TSigningKey::Generate();
  TSigningKey Other = TSigningKey::Generate();
  std::string Signature = Key.Sign(Manifest);
  std::string FlippedData = Manifest;
  // The first line fills indexes 0 to 17 and its line feed is 18, so 20 is the 'e' of "serial".
  // The flip turns it into 'd' and keeps the length.
  FlippedData[20] ^= 1;
  std::string FlippedSignature = Signature;
  FlippedSignature[Signature.size() / 2] ^= 1;
  struct Case {
    const char* What;
    const TSigningKey& Key;
    std::string Data;
    std::string Signature;
    bool Valid;
  };
  // The last case is a well-formed signature by the right key, so it can be refused just for not
  // matching the data.
  const Case Cases[] = {
      {"good", Key, Manifest, Signature, true},
      {"another key", Other, Manifest, Signature, false},
      {"a byte of the data flipped", Key, FlippedData, Signature, false},
      {"a byte of the signature flipped", Key, Manifest, FlippedSignature, false},
      {"signature cut", Key, Manifest, Signature.substr(0, Signature.size() - 1), false},
      {"no signature", Key, Manifest, "", false},
      {"signature of other data", Key, Manifest, Key.Sign(FlippedData), false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(VerifySignature(C.Key.PublicKey(), C.Data, C.Signature), C.Valid) << C.What;
}

TEST(ManifestSignatureTest, SignatureMadeWithTheOpensslCommandLineVerifies) {
  TTempDir Dir;
  WriteFile(Dir / "update.manifest", Manifest);
  std::string Out;
  // The && chain stops at the first failing command and returns its code; 2>&1 puts the messages
  // into Out for the failure text.
  ASSERT_EQ(RunCommand("cd " + Dir.Path() +
                           " && openssl ecparam -name prime256v1 -genkey -noout -out key.pem 2>&1"
                           " && openssl ec -in key.pem -pubout -out pub.pem 2>&1"
                           " && openssl dgst -sha256 -sign key.pem -out update.manifest.sig update.manifest 2>&1",
                       &Out),
            0)
      << Out;
  TPublicKey Key = TPublicKey::FromPem(ReadFile(Dir / "pub.pem"));
  EXPECT_TRUE(VerifySignature(Key, Manifest, ReadFile(Dir / "update.manifest.sig")));
  EXPECT_FALSE(VerifySignature(Key, Manifest + "file", ReadFile(Dir / "update.manifest.sig")));
  EXPECT_EQ(TPublicKey::FromBase64(Key.Base64()).Der(), Key.Der());
}

TEST(ManifestSignatureTest, OnlyP256PublicKeysAreAccepted) {
  TTempDir Dir;
  std::string Out;
  ASSERT_EQ(RunCommand("cd " + Dir.Path() +
                           " && openssl ecparam -name secp384r1 -genkey -noout -out p384.pem 2>&1"
                           " && openssl ec -in p384.pem -pubout -out p384.pub 2>&1"
                           " && openssl genpkey -algorithm ed25519 -out ed.pem 2>&1"
                           " && openssl pkey -in ed.pem -pubout -out ed.pub 2>&1",
                       &Out),
            0)
      << Out;
  EXPECT_THROW(TPublicKey::FromPem(ReadFile(Dir / "p384.pub")), ETrustError);
  EXPECT_THROW(TPublicKey::FromPem(ReadFile(Dir / "ed.pub")), ETrustError);
  std::string Good = TSigningKey::Generate().PublicKey().Base64();
  // "AAAA" is valid base64 for three zero bytes, which are no key. Cutting four characters removes
  // one whole base64 group, so that text still decodes, but to a truncated key.
  for (const std::string& Bad : {std::string("not base64!"), std::string("AAAA"), Good.substr(0, Good.size() - 4),
                                 std::string()})
    EXPECT_THROW(TPublicKey::FromBase64(Bad), ETrustError) << Bad;
}

}  // namespace
