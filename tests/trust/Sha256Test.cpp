/*
 * Checks TSha256 against known digests, both in one call and fed in pieces, then the file digest
 * built on it and the conversion between digests and hex text. TSha256::Of serves as the reference
 * for the later tests, so a failure in the first test makes the others meaningless.
 */
#include "trust/Sha256.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "trust/TrustError.h"

namespace {

TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string Text;
    const char* Hex;
  };
  const Case Cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(DigestToHex(TSha256::Of(C.Text)), C.Hex);
    TSha256 Hash;
    // 4093 is no multiple of SHA-256's 64-byte block, so pieces end inside blocks. The million
    // bytes take 244 full pieces and one of 1308; the empty text makes no Update call at all.
    for (size_t At = 0; At < C.Text.size(); At += 4093)
      Hash.Update(C.Text.data() + At, std::min<size_t>(4093, C.Text.size() - At));
    EXPECT_EQ(DigestToHex(Hash.Final()), C.Hex);
    EXPECT_EQ(DigestToHex(Hash.Final()), DigestToHex(TSha256::Of(""))) << "Final starts anew";
  }
}

TEST(Sha256Test, FileDigestAndSizeOverSeveralBlocks) {
  TTempDir Dir;
  std::string Content(3 * (1 << 20) + 17, '\0');
  // The pattern repeats after 251 bytes, which does not divide 1 MiB, so a block read twice or out
  // of order would change the digest.
  for (size_t I = 0; I < Content.size(); ++I) Content[I] = static_cast<char>(I * 131 % 251);
  WriteFile(Dir / "big.bin", Content);
  int64_t Size = 0;
  EXPECT_EQ(FileSha256(Dir / "big.bin", Size), TSha256::Of(Content));
  EXPECT_EQ(Size, static_cast<int64_t>(Content.size()));
  EXPECT_THROW(FileSha256(Dir / "missing.bin", Size), ETrustError);
}

TEST(Sha256Test, HexDigestsAreExactly64HexDigits) {
  TSha256::TDigest Digest{};
  const std::string Good = DigestToHex(TSha256::Of("abc"));
  EXPECT_TRUE(HexToDigest(Good, Digest));
  EXPECT_EQ(Digest, TSha256::Of("abc"));
  std::string Upper = Good;
  for (char& C : Upper) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  EXPECT_TRUE(HexToDigest(Upper, Digest));
  // In order: 63 digits, 65 digits, then two texts of the right length with a wrong first
  // character, and no text.
  for (const std::string& Bad : {Good.substr(1), Good + "0", "g" + Good.substr(1), " " + Good.substr(1), std::string()})
    EXPECT_FALSE(HexToDigest(Bad, Digest)) << Bad;
}

}  // namespace
