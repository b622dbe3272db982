/*
 * Checks each requested range against a known size before touching bytes: integer reads go through
 * Sub, and file reads compare with the size measured once at opening.
 */
#include "BinaryFile.h"

#include "platform/PathNames.h"

std::string_view TByteView::Sub(size_t AOffset, size_t ALength) const {
  // Subtracting after the offset check avoids the wrap-around that AOffset + ALength could have.
  if (AOffset > FBytes.size() || ALength > FBytes.size() - AOffset)
    throw EBadFormat("Data ends before offset " + std::to_string(AOffset) + " + " +
                     std::to_string(ALength));
  return FBytes.substr(AOffset, ALength);
}

uint64_t TByteView::Get(size_t AOffset, size_t AWidth) const {
  std::string_view Bytes = Sub(AOffset, AWidth);
  uint64_t Value = 0;
  for (size_t I = 0; I < AWidth; ++I) {
    // Most significant byte first: little-endian bytes 34 12 are taken at index 1, then 0, giving
    // 0x1234.
    size_t Index = FBigEndian ? I : AWidth - 1 - I;
    Value = (Value << 8) | static_cast<uint8_t>(Bytes[Index]);
  }
  return Value;
}

TBinaryFile::TBinaryFile(const std::string& AFileName) : FStream(FileSystemPath(AFileName), std::ios::binary) {
  if (!FStream) return;
  FStream.seekg(0, std::ios::end);
  std::streamoff End = FStream.tellg();
  // A folder or an unreadable file gives no position: it stays empty.
  if (End > 0) FSize = static_cast<uint64_t>(End);
}

std::string TBinaryFile::Read(uint64_t AOffset, uint64_t ALength) {
  if (AOffset > FSize || ALength > FSize - AOffset)
    throw EBadFormat("File ends before offset " + std::to_string(AOffset) + " + " +
                     std::to_string(ALength));
  std::string Bytes(static_cast<size_t>(ALength), '\0');
  // Clears error flags left by an earlier failed read, which would make this read fail too.
  FStream.clear();
  FStream.seekg(static_cast<std::streamoff>(AOffset));
  if (!FStream.read(Bytes.data(), static_cast<std::streamsize>(ALength)))
    throw EBadFormat("Cannot read " + std::to_string(ALength) + " bytes at offset " +
                     std::to_string(AOffset));
  return Bytes;
}
