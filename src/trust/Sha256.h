// TSha256: the SHA-256 digest of bytes given piece by piece (libcrypto on Linux, CNG
// on Windows: CryptoBackend.h), and the digest of a whole file. An object is used by
// one thread at a time; the free functions by any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TSha256 {
 public:
  using TDigest = std::array<uint8_t, 32>;

  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  void Update(const void* AData, size_t ASize);
  // The digest of everything given so far; the object then starts anew.
  TDigest Final();

  static TDigest Of(std::string_view ABytes);

  struct TState;

 private:
  std::unique_ptr<TState> FState;
};

// 64 lower-case hexadecimal digits.
std::string DigestToHex(const TSha256::TDigest& ADigest);
// False unless the text is exactly 64 hexadecimal digits (either case).
bool HexToDigest(std::string_view AText, TSha256::TDigest& ADigest);

// The digest and the size of a file's content, read in large blocks. Raises
// ETrustError when the file cannot be opened or read.
TSha256::TDigest FileSha256(const std::string& APath, int64_t& ASize);
