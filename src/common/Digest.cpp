#include "Digest.h"

#include <openssl/evp.h>

#include "platform/SysExceptions.h"

std::string MD5Hex(const std::string& ABytes, bool AUpperCase) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  if (EVP_Digest(ABytes.data(), ABytes.size(), Digest, &Length, EVP_md5(), nullptr) != 1)
    throw Exception("MD5 digest failed");
  const char* Digits = AUpperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string Text;
  for (unsigned int I = 0; I < Length; ++I) {
    Text += Digits[Digest[I] >> 4];
    Text += Digits[Digest[I] & 0xF];
  }
  return Text;
}
