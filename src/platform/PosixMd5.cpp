#include "Md5.h"

#include <openssl/evp.h>

#include <algorithm>

#include "SysExceptions.h"

std::array<uint8_t, 16> Md5Digest(const std::string& ABytes) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  // The algorithm is looked up once: a lookup per call (what EVP_md5() leads to)
  // costs more than hashing a request. The fetched object lives as long as the process.
  static EVP_MD* const Md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  if (!Md5 || EVP_Digest(ABytes.data(), ABytes.size(), Digest, &Length, Md5, nullptr) != 1 ||
      Length != 16)
    throw Exception("MD5 digest failed");
  std::array<uint8_t, 16> Result;
  std::copy(Digest, Digest + 16, Result.begin());
  return Result;
}
