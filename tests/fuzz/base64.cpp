// Base64 of file chunks: the AVX2 and the scalar decoder must agree on every text,
// both with OpenSSL's EVP_DecodeBlock on every text that it reads the same way (no
// whitespace, whole groups), and every encoding must decode back to its bytes.
#include <openssl/evp.h>

#include <string>

#include "FuzzSupport.h"
#include "common/Base64.h"

namespace {

// OpenSSL's reading of a text of whole groups without whitespace; false when it
// refuses the text.
bool OpenSslDecode(const std::string& AText, std::string& AOut) {
  AOut.assign(AText.size() / 4 * 3 + 3, '\0');
  int Length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(AOut.data()),
                               reinterpret_cast<const unsigned char*>(AText.data()), static_cast<int>(AText.size()));
  if (Length < 0) return false;
  // EVP_DecodeBlock counts the bytes that the padding stands for.
  size_t Padding = 0;
  for (size_t I = AText.size(); I > 0 && AText[I - 1] == '='; --I) ++Padding;
  AOut.resize(static_cast<size_t>(Length) - Padding);
  return true;
}

std::string OpenSslEncode(const std::string& ABytes) {
  std::string Text(ABytes.size() / 3 * 4 + 5, '\0');
  int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()),
                               reinterpret_cast<const unsigned char*>(ABytes.data()), static_cast<int>(ABytes.size()));
  Text.resize(static_cast<size_t>(Length));
  return Text;
}

bool IsPlainGroups(const std::string& AText) {
  if (AText.size() % 4 != 0) return false;
  size_t Padding = 0;
  for (size_t I = 0; I < AText.size(); ++I) {
    unsigned char C = static_cast<unsigned char>(AText[I]);
    bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '+' || C == '/';
    if (C == '=') {
      ++Padding;
      continue;
    }
    if (!Letter || Padding > 0) return false;
  }
  return Padding <= 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Text = FuzzText(AData, ASize);

  std::string Vector, Scalar;
  bool VectorOk = DecodeBase64(Text, Vector, true);
  bool ScalarOk = DecodeBase64(Text, Scalar, false);
  FUZZ_CHECK(VectorOk == ScalarOk);
  if (VectorOk) FUZZ_CHECK(Vector == Scalar);

  // The decoder writes past its bytes into the room it asks for: never further.
  std::string Room(Base64DecodeRoom(Text.size()), '\0');
  size_t Length = 0;
  if (DecodeBase64Into(Text, Room.data(), Length)) {
    FUZZ_CHECK(VectorOk && Length == Vector.size());
    FUZZ_CHECK(Room.compare(0, Length, Vector) == 0);
  }

  if (IsPlainGroups(Text)) {
    std::string OpenSsl;
    bool OpenSslOk = OpenSslDecode(Text, OpenSsl);
    FUZZ_CHECK(OpenSslOk == VectorOk);
    if (OpenSslOk) FUZZ_CHECK(OpenSsl == Vector);
  }

  // The input as bytes: both encoders give OpenSSL's text, which decodes back.
  std::string Encoded, EncodedScalar;
  AppendBase64(Text, Encoded, true);
  AppendBase64(Text, EncodedScalar, false);
  FUZZ_CHECK(Encoded == EncodedScalar);
  FUZZ_CHECK(Encoded == OpenSslEncode(Text));
  std::string Back;
  FUZZ_CHECK(DecodeBase64(Encoded, Back, true) && Back == Text);
  FUZZ_CHECK(DecodeBase64(Encoded, Back, false) && Back == Text);
  return 0;
}
