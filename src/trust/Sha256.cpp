#include "Sha256.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/PathNames.h"
#include "trust/TrustError.h"

namespace {

// Large blocks: reading in small ones costs as much as hashing.
constexpr size_t FileBlock = 1 << 20;

int HexValue(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  return -1;
}

}  // namespace

TSha256::TDigest TSha256::Of(std::string_view ABytes) {
  TSha256 Hash;
  Hash.Update(ABytes.data(), ABytes.size());
  return Hash.Final();
}

std::string DigestToHex(const TSha256::TDigest& ADigest) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(ADigest.size() * 2);
  for (uint8_t Byte : ADigest) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

bool HexToDigest(std::string_view AText, TSha256::TDigest& ADigest) {
  if (AText.size() != ADigest.size() * 2) return false;
  for (size_t I = 0; I < ADigest.size(); ++I) {
    int High = HexValue(AText[2 * I]), Low = HexValue(AText[2 * I + 1]);
    if (High < 0 || Low < 0) return false;
    ADigest[I] = static_cast<uint8_t>(High << 4 | Low);
  }
  return true;
}

TSha256::TDigest FileSha256(const std::string& APath, int64_t& ASize) {
  std::ifstream File;
  File.rdbuf()->pubsetbuf(nullptr, 0);  // blocks are read straight through
  File.open(FileSystemPath(APath), std::ios::binary);
  if (!File) throw ETrustError("cannot open " + APath);
  // Not zeroed: clearing a megabyte for every file made a fifth of the time that
  // hashing a release of many small files took.
  std::unique_ptr<char[]> Block(new char[FileBlock]);
  TSha256 Hash;
  ASize = 0;
  while (File) {
    File.read(Block.get(), static_cast<std::streamsize>(FileBlock));
    std::streamsize Got = File.gcount();
    Hash.Update(Block.get(), static_cast<size_t>(Got));
    ASize += Got;
  }
  if (File.bad()) throw ETrustError("cannot read " + APath);
  return Hash.Final();
}
