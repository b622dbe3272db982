// Bounds-checked reading of binary file formats: a file read piece by piece at
// given offsets, and little- or big-endian integers taken from byte buffers. Any
// read past the end raises EBadFormat, so format readers need no length checks of
// their own. Plain objects owned by their user; one thread at a time.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/SysExceptions.h"

// A file or buffer that does not hold what its format promises.
UPDATER_EXCEPTION_CLASS(EBadFormat, Exception);

// Integers at a byte offset of a buffer; raise EBadFormat past the end.
class TByteView {
 public:
  TByteView(std::string_view ABytes, bool ABigEndian = false)
      : FBytes(ABytes), FBigEndian(ABigEndian) {}
  // A view must not outlive its bytes: no views of temporaries.
  TByteView(std::string&&, bool = false) = delete;

  size_t Size() const { return FBytes.size(); }
  std::string_view Bytes() const { return FBytes; }
  uint8_t U8(size_t AOffset) const { return static_cast<uint8_t>(Get(AOffset, 1)); }
  uint16_t U16(size_t AOffset) const { return static_cast<uint16_t>(Get(AOffset, 2)); }
  uint32_t U32(size_t AOffset) const { return static_cast<uint32_t>(Get(AOffset, 4)); }
  uint64_t U64(size_t AOffset) const { return Get(AOffset, 8); }
  // ALength bytes at AOffset.
  std::string_view Sub(size_t AOffset, size_t ALength) const;

 private:
  uint64_t Get(size_t AOffset, size_t AWidth) const;

  std::string_view FBytes;
  bool FBigEndian;
};

// A file opened for reading at any offset. A file that cannot be opened counts as
// empty, so reading from it raises EBadFormat.
class TBinaryFile {
 public:
  explicit TBinaryFile(const std::string& AFileName);

  uint64_t Size() const { return FSize; }
  // The ALength bytes at AOffset; raises EBadFormat when they are not all there.
  std::string Read(uint64_t AOffset, uint64_t ALength);

 private:
  std::ifstream FStream;
  uint64_t FSize = 0;
};
