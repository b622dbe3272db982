/*
 * Writes each digest byte as two digits, the high half first, so 0x0A becomes "0a" or "0A".
 */
#include "Digest.h"

#include "platform/Md5.h"

std::string MD5Hex(const std::string& ABytes, bool AUpperCase) {
  const char* Digits = AUpperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string Text;
  for (uint8_t Byte : Md5Digest(ABytes)) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 0xF];
  }
  return Text;
}
