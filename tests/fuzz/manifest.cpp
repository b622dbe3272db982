// The signed manifest of a release: the input is a signature (its length in the
// first two bytes, little-endian) and the manifest text after it. The signature is
// checked against a fixed key (a signature that does not parse is no valid one);
// the text is parsed strictly or refused with ETrustError, and a parsed manifest
// writes a text that reads back as the same manifest. Keys in their one-line and PEM forms are read or
// refused the same way.
#include <string>

#include "FuzzSupport.h"
#include "trust/ManifestSignature.h"
#include "trust/TrustError.h"
#include "trust/UpdateManifest.h"
#include "update/ManifestGuard.h"

namespace {

// The public key of the seed corpus's signature.
constexpr const char* FuzzKey =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAECdG1UAQ7Wr+efXvAQVk8ktjZycMHWeGbgOzFL4/2Urrk+j5wC0oDk/IFbB+62Prim9XodzkS8fHlYaWuzdhd1g==";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Input = FuzzText(AData, ASize);
  size_t SignatureSize = ASize >= 2 ? std::min<size_t>(AData[0] | (AData[1] << 8), ASize - 2) : 0;
  std::string Signature = Input.substr(ASize >= 2 ? 2 : ASize, SignatureSize);
  std::string Text = Input.substr(std::min(ASize, 2 + SignatureSize));

  static const TPublicKey Key = TPublicKey::FromBase64(FuzzKey);
  VerifySignature(Key, Text, Signature);

  try {
    // The text written reads back as the same manifest (digits of the SHA-256 may
    // come in either case and are written in lower case).
    TUpdateManifest Manifest = TUpdateManifest::Parse(Text);
    std::string Written = Manifest.Text();
    FUZZ_CHECK(Written.size() == Text.size());
    TUpdateManifest Again = TUpdateManifest::Parse(Written);
    FUZZ_CHECK(Again.Text() == Written && Again.Serial() == Manifest.Serial() &&
               Again.Expires() == Manifest.Expires() && Again.Files().size() == Manifest.Files().size());
    for (const TManifestFile& File : Manifest.Files()) {
      FUZZ_CHECK(Manifest.Find(File.Key) == &File);
      TManifestGuard::IsManifestName(File.Key);
    }
  } catch (const ETrustError&) {
    // a line that is not of the format
  }

  for (auto Read : {&TPublicKey::FromBase64, &TPublicKey::FromPem}) {
    try {
      TPublicKey Other = Read(Input);
      FUZZ_CHECK(TPublicKey::FromBase64(Other.Base64()).Der() == Other.Der());
    } catch (const ETrustError&) {
      // not an EC P-256 public key
    }
  }
  return 0;
}
