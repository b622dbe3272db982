#include "CompressionUtils.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <istream>
#include <memory>
#include <new>

#include "common/NSysUtils.h"
#include "platform/Memory.h"

namespace {

constexpr size_t MarkerSize = 6;
constexpr size_t GzipHeaderSize = 10;
constexpr size_t GzipTrailerSize = 8;
// A middle level, as zlib's default: packed answers keep about the size they had.
constexpr int DeflateLevel = 6;
// Smallest output buffer of the inflater, and the block size of stream reading.
constexpr size_t MinInflateBuffer = 1 << 16;
constexpr size_t StreamBlockSize = 1 << 20;
// Output buffers are reserved whole but made usable in steps of this size, so that
// only the pages that receive output are ever touched.
constexpr size_t OutputStep = 1 << 20;
// From this size on a fresh buffer is worth backing by huge pages: faulting in small
// pages one by one can cost more than the inflating itself.
constexpr size_t HugePageBufferSize = 4 << 20;
// Deflate never expands more than about 1032 to 1: no trust in a larger claimed size.
constexpr size_t MaxDeflateRatio = 1032;

constexpr unsigned char GzipId1 = 0x1F;
constexpr unsigned char GzipId2 = 0x8B;
constexpr unsigned char GzipMethodDeflate = 8;
constexpr unsigned char FlagHeaderCrc = 0x02;
constexpr unsigned char FlagExtra = 0x04;
constexpr unsigned char FlagName = 0x08;
constexpr unsigned char FlagComment = 0x10;
constexpr unsigned char FlagReserved = 0xE0;

constexpr int RawDeflateWindowBits = -15;

constexpr const char* EmptyArrayText = "emptyArray";
constexpr const char* ArrayIndexMessage = "Variant or safe array index out of bounds";

[[noreturn]] void RaiseDataError() { throw EZDecompressionError("data error"); }

// zlib counts in 32-bit units: larger spans are handed over in parts.
uInt ClampToUInt(size_t ASize) { return static_cast<uInt>(std::min<size_t>(ASize, UINT_MAX)); }

unsigned char ByteAt(const std::string& AData, size_t APos) {
  return static_cast<unsigned char>(AData[APos]);
}

uint32_t ReadLE32(const std::string& AData, size_t APos) {
  uint32_t Value = 0;
  for (int I = 3; I >= 0; --I) Value = (Value << 8) | ByteAt(AData, APos + static_cast<size_t>(I));
  return Value;
}

void AppendLE32(std::string& AData, uint32_t AValue) {
  for (int I = 0; I < 4; ++I) AData.push_back(static_cast<char>((AValue >> (8 * I)) & 0xFF));
}

uint32_t Crc32(uint32_t ACrc, const char* AData, size_t ASize) {
  return libdeflate_crc32(ACrc, AData, ASize);
}

// Reserves room for ACapacity bytes without touching it.
void ReserveOutput(std::string& AOut, size_t ACapacity) {
  AOut.reserve(ACapacity);
  // Only speed depends on whether the system takes the hint.
  if (AOut.capacity() >= HugePageBufferSize) TryAdviseHugePages(AOut.data(), AOut.capacity());
}

// Makes free room after the first AUsed bytes of AOut: the next step of the reserved
// capacity, or twice the capacity when it is used up.
void MakeOutputRoom(std::string& AOut, size_t AUsed) {
  if (AUsed < AOut.size()) return;
  if (AOut.size() == AOut.capacity()) ReserveOutput(AOut, std::max(AOut.capacity() * 2, MinInflateBuffer));
  AOut.resize(std::min(AOut.capacity(), AOut.size() + OutputStep));
}

// Owns a zlib stream for one inflate run.
class TZStream {
 public:
  TZStream() {
    if (inflateInit2(&FStream, RawDeflateWindowBits) != Z_OK) throw std::bad_alloc();
  }
  ~TZStream() { inflateEnd(&FStream); }
  TZStream(const TZStream&) = delete;
  TZStream& operator=(const TZStream&) = delete;

  z_stream& Stream() { return FStream; }

 private:
  z_stream FStream{};
};

void AppendGzipHeader(std::string& AOut) {
  const char Header[GzipHeaderSize] = {static_cast<char>(GzipId1), static_cast<char>(GzipId2),
                                       GzipMethodDeflate, 0, 0, 0, 0, 0, 0, 0};
  AOut.append(Header, GzipHeaderSize);
}

// Deflates AData after the bytes already in AOut in one pass (libdeflate: three
// times quicker than zlib at the same size, which matters to a server that packs
// every large answer); gives the CRC-32 of AData.
void DeflateInto(const std::string& AData, std::string& AOut, uint32_t& ACrc) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> Compressor(
      libdeflate_alloc_compressor(DeflateLevel), libdeflate_free_compressor);
  if (!Compressor) throw std::bad_alloc();
  size_t Start = AOut.size();
  AOut.resize(Start + libdeflate_deflate_compress_bound(Compressor.get(), AData.size()));
  size_t Size = libdeflate_deflate_compress(Compressor.get(), AData.data(), AData.size(), AOut.data() + Start,
                                            AOut.size() - Start);
  // The bound always leaves room: no output would be a fault of this code.
  if (Size == 0) throw Exception("deflate: no room for the output");
  AOut.resize(Start + Size);
  ACrc = Crc32(0, AData.data(), AData.size());
}

// The position of the deflate data of the member at AOffset, after checking the
// header and skipping its optional fields.
size_t SkipGzipHeader(const std::string& AData, size_t AOffset) {
  size_t Size = AData.size();
  if (AOffset > Size || Size - AOffset < GzipHeaderSize) RaiseDataError();
  if (ByteAt(AData, AOffset) != GzipId1 || ByteAt(AData, AOffset + 1) != GzipId2 ||
      ByteAt(AData, AOffset + 2) != GzipMethodDeflate)
    RaiseDataError();
  unsigned char Flags = ByteAt(AData, AOffset + 3);
  if (Flags & FlagReserved) RaiseDataError();
  size_t Pos = AOffset + GzipHeaderSize;
  if (Flags & FlagExtra) {
    if (Size - Pos < 2) RaiseDataError();
    size_t Length = ByteAt(AData, Pos) | (static_cast<size_t>(ByteAt(AData, Pos + 1)) << 8);
    Pos += 2;
    if (Size - Pos < Length) RaiseDataError();
    Pos += Length;
  }
  for (unsigned char Flag : {FlagName, FlagComment}) {
    if (!(Flags & Flag)) continue;
    size_t Zero = AData.find('\0', Pos);
    if (Zero == std::string::npos) RaiseDataError();
    Pos = Zero + 1;
  }
  if (Flags & FlagHeaderCrc) {
    if (Size - Pos < 2) RaiseDataError();
    Pos += 2;
  }
  if (Pos == Size) RaiseDataError();
  return Pos;
}

// The first output buffer size: the trailer's length when it is believable, and
// never more than the output may grow.
size_t InflateSizeHint(const std::string& AData, size_t AStart, size_t AMaxSize) {
  size_t Compressed = AData.size() - AStart;
  size_t Claimed = Compressed >= GzipTrailerSize ? ReadLE32(AData, AData.size() - 4) : 0;
  size_t Limit = Compressed > SIZE_MAX / MaxDeflateRatio ? SIZE_MAX : Compressed * MaxDeflateRatio;
  size_t Hint = std::min({Claimed, Limit, AMaxSize == SIZE_MAX ? SIZE_MAX : AMaxSize + 1});
  return std::max(Hint, MinInflateBuffer);
}

// Inflates the raw deflate stream at AInPos into AOut; gives the position after the
// stream (where the trailer begins) and leaves AOut sized to the output. The
// inflater is never given room past AMaxSize + 1 bytes, so a member that unpacks
// to more is stopped there.
size_t InflateInto(const std::string& AData, size_t AInPos, std::string& AOut, size_t AMaxSize) {
  TZStream Z;
  z_stream& S = Z.Stream();
  ReserveOutput(AOut, InflateSizeHint(AData, AInPos, AMaxSize));
  size_t OutPos = 0;
  for (;;) {
    if (OutPos > AMaxSize) throw EZPayloadTooLarge(AMaxSize);
    MakeOutputRoom(AOut, OutPos);
    S.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data() + AInPos));
    S.avail_in = ClampToUInt(AData.size() - AInPos);
    S.next_out = reinterpret_cast<Bytef*>(AOut.data() + OutPos);
    // At least one byte of room, and never more than one byte past the limit.
    S.avail_out = ClampToUInt(std::min(AOut.size() - OutPos - 1, AMaxSize - OutPos) + 1);
    int Result = inflate(&S, Z_NO_FLUSH);
    AInPos = static_cast<size_t>(reinterpret_cast<const char*>(S.next_in) - AData.data());
    OutPos = static_cast<size_t>(reinterpret_cast<char*>(S.next_out) - AOut.data());
    if (Result == Z_STREAM_END && OutPos > AMaxSize) throw EZPayloadTooLarge(AMaxSize);
    if (Result == Z_STREAM_END) break;
    if (Result == Z_MEM_ERROR) throw std::bad_alloc();
    if (Result == Z_OK) continue;
    // No progress: a full buffer is grown (or the limit reached), running out of
    // input means a cut stream.
    if (Result == Z_BUF_ERROR && AInPos < AData.size() &&
        (OutPos == AOut.size() || OutPos > AMaxSize))
      continue;
    RaiseDataError();
  }
  AOut.resize(OutPos);
  return AInPos;
}

void CheckGzipTrailer(const std::string& AData, size_t APos, const std::string& AOut) {
  if (AData.size() - APos < GzipTrailerSize) RaiseDataError();
  uint32_t Crc = Crc32(0, AOut.data(), AOut.size());
  if (ReadLE32(AData, APos) != Crc) RaiseDataError();
  if (ReadLE32(AData, APos + 4) != static_cast<uint32_t>(AOut.size())) RaiseDataError();
}

// Every byte of the stream from its start, or from where it stands when it cannot
// seek (a pipe or socket has nothing before that). A stream that can seek tells its
// size: its bytes come in one read of one byte more than that (the short read shows
// the end), so a small answer costs a small buffer; bytes added since, or a stream of
// unknown size, come in blocks.
std::string ReadWholeStream(std::istream& AStream) {
  std::string Bytes;
  AStream.clear();
  AStream.seekg(0, std::ios::end);
  std::streampos End = AStream.tellg();
  AStream.seekg(0);
  size_t Block = StreamBlockSize;
  if (AStream.fail())
    AStream.clear();
  else if (End >= 0)
    Block = static_cast<size_t>(End) + 1;
  std::streambuf* Buffer = AStream.rdbuf();
  if (!Buffer) return Bytes;
  for (;;) {
    size_t Used = Bytes.size();
    Bytes.resize(Used + Block);
    std::streamsize Read = Buffer->sgetn(Bytes.data() + Used, static_cast<std::streamsize>(Block));
    Bytes.resize(Used + static_cast<size_t>(std::max<std::streamsize>(Read, 0)));
    if (Read < static_cast<std::streamsize>(Block)) break;
    Block = StreamBlockSize;
  }
  return Bytes;
}

void AppendEscaped(std::string& AText, const std::string& AElement) {
  for (char C : AElement) {
    if (C == '\n' || C == ';' || C == '\\') AText.push_back('\\');
    AText.push_back(C);
  }
}

// The cells of TextToVarArray while the text is read: one row of strings, or
// columns of rows.
class TCellGrid {
 public:
  TCellGrid(int ASize1, int ASize2, bool AOneDimensional) : FOneDimensional(AOneDimensional) {
    if (ASize1 < 0 || (!AOneDimensional && ASize2 < 0)) throw ERangeError(ArrayIndexMessage);
    const Variant Empty{std::string()};
    size_t Rows = AOneDimensional ? 1 : static_cast<size_t>(ASize2);
    FColumns.assign(static_cast<size_t>(ASize1), TVariantArray(Rows, Empty));
  }

  void Store(size_t AColumn, size_t ARow, std::string ACell) {
    if (FOneDimensional) ARow = 0;
    if (AColumn >= FColumns.size() || ARow >= FColumns[AColumn].size())
      throw ERangeError(ArrayIndexMessage);
    FColumns[AColumn][ARow] = Variant(std::move(ACell));
  }

  TVariantArray Take() {
    TVariantArray Result;
    Result.reserve(FColumns.size());
    for (TVariantArray& Column : FColumns) {
      if (FOneDimensional)
        Result.push_back(std::move(Column[0]));
      else
        Result.emplace_back(std::move(Column));
    }
    return Result;
  }

 private:
  bool FOneDimensional;
  std::vector<TVariantArray> FColumns;
};

}  // namespace

EZPayloadTooLarge::EZPayloadTooLarge(size_t ALimit)
    : Exception("Распакованные данные больше " + SizeText(ALimit) + ": распаковка прервана"),
      FLimit(ALimit) {}

bool HasGzipMarker(const std::string& AData) { return AData.compare(0, MarkerSize, GzipMarker) == 0; }

void CompressIfLarge(std::string& AData) {
  if (AData.size() > CompressionThreshold) CompressBytes(AData, GzipMarker);
}

void DecompressIfMarked(std::string& AData, size_t AMaxSize) {
  if (HasGzipMarker(AData)) DecompressBytes(AData, MarkerSize, AMaxSize);
}

void ReadPayload(std::istream& AStream, std::string& AData, size_t AMaxSize) {
  std::string Bytes = ReadWholeStream(AStream);
  if (HasGzipMarker(Bytes)) DecompressBytes(Bytes, MarkerSize, AMaxSize);
  AData.swap(Bytes);
}

void CompressBytes(std::string& AData, const std::string& APrefix) {
  std::string Out;
  Out.append(APrefix);
  AppendGzipHeader(Out);
  uint32_t Crc = 0;
  DeflateInto(AData, Out, Crc);
  AppendLE32(Out, Crc);
  AppendLE32(Out, static_cast<uint32_t>(AData.size()));
  AData.swap(Out);
}

void DecompressBytes(std::string& AData, size_t AOffset, size_t AMaxSize) {
  size_t Start = SkipGzipHeader(AData, AOffset);
  std::string Out;
  size_t TrailerPos = InflateInto(AData, Start, Out, AMaxSize);
  // A second member or other bytes after the trailer are not part of the payload.
  CheckGzipTrailer(AData, TrailerPos, Out);
  TrimPayload(Out);
  AData.swap(Out);
}

void TrimPayload(std::string& AData) {
  size_t Length = AData.size();
  while (Length > 0 && static_cast<unsigned char>(AData[Length - 1]) < 33) --Length;
  AData.resize(Length);
}

std::string VarArrayToText(const Variant& AArray) {
  if (AArray.IsUnassigned() || AArray.IsNull()) return EmptyArrayText;
  if (!AArray.IsArray()) throw EConvertError("Invalid variant type conversion");
  return VarArrayToText(AArray.AsArray());
}

std::string VarArrayToText(const TVariantArray& AArray) {
  if (AArray.empty()) return EmptyArrayText;
  std::string Text;
  for (const Variant& Element : AArray) {
    AppendEscaped(Text, VarToStr(Element));
    Text.push_back(';');
  }
  Text.pop_back();
  return Text;
}

TVariantArray TextToVarArray(const std::string& AText, int ASize1, int ASize2, bool AOneDimensional) {
  TCellGrid Grid(ASize1, ASize2, AOneDimensional);
  std::string Cell;
  size_t Column = 0;
  size_t Row = 0;
  bool Plain = false;
  for (char C : AText) {
    if (C == '\r') continue;
    if (Plain) {
      Cell.push_back(C);
      Plain = false;
    } else if (C == '\\') {
      Plain = true;
    } else if (C == ';' || C == '\n') {
      Grid.Store(Column, Row, std::move(Cell));
      Cell.clear();
      if (C == ';') {
        ++Column;
      } else {
        Column = 0;
        ++Row;
      }
    } else {
      Cell.push_back(C);
    }
  }
  return Grid.Take();
}
