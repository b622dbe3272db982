#include "Digest.h"

#include <openssl/evp.h>

#include "platform/SysExceptions.h"

std::string MD5Hex(const std::string& ABytes, bool AUpperCase) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  // The algorithm is looked up once: a lookup per call (what EVP_md5() leads to)
  // costs more than hashing a request. The fetched object lives as long as the process.
  static EVP_MD* const Md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  if (!Md5 || EVP_Digest(ABytes.data(), ABytes.size(), Digest, &Length, Md5, nullptr) != 1)
    throw Exception("MD5 digest failed");
  const char* Digits = AUpperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string Text;
  for (unsigned int I = 0; I < Length; ++I) {
    Text += Digits[Digest[I] >> 4];
    Text += Digits[Digest[I] & 0xF];
  }
  return Text;
}
