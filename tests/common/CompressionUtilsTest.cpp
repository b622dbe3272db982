/*
 * Checks packing and unpacking of payloads in memory and from streams, and the conversion between
 * variant arrays and separated text. The helpers generate payloads, build gzip members through
 * zlib or byte by byte, and compute CRC and size independently, so that the code under test is
 * compared with zlib and the gzip program and not just with itself. A packed payload is a text
 * marker followed by a gzip member. Unpacking also trims the end of the payload, so the generators
 * end their data with a byte that trimming keeps. Failure tests check too that the caller's data
 * is left as it was.
 */
#include "common/CompressionUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "TestSupport.h"
#include "common/NSysUtils.h"

namespace {

// The length is given because the literal contains null bytes; without it the string would end
// after the first three bytes. They are the two ID bytes, method 8 (deflate), no flags, and zeros
// for time, extra flags and system.
const std::string GzipHeader("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00", 10);

// Text-like bytes ending with ">", so that trimming keeps them whole.
std::string XmlText(size_t ASize) {
  std::string Text;
  // The loop runs until the text is at least ASize long, so it usually overshoots and the last
  // record is cut below.
  for (unsigned I = 0; Text.size() < ASize; ++I)
    Text += "<FILE NAME=\"bin\\lib" + std::to_string(I * 7919 % 1000) + ".bpl\" SIZE=\"" +
            std::to_string(I) + "\"/>\r\n";
  // Leaves room for the closing ">", so the result is exactly ASize bytes. ASize must be at least
  // 1: for 0 the subtraction wraps around and resize throws.
  Text.resize(ASize - 1);
  return Text + ">";
}

// Bytes that do not compress, none of them below 33 at the end.
std::string NoiseBytes(size_t ASize) {
  std::string Bytes(ASize, '\0');
  // The state of a 32-bit xorshift generator. The seed is fixed, so repeated calls give the same
  // bytes, and it must not be 0, because shifts and exclusive-ors of 0 stay 0.
  uint32_t State = 2463534242u;
  for (char& B : Bytes) {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    B = static_cast<char>(State);
  }
  // The last byte is fixed because unpacking would cut a random one below 33 and the round trip
  // would then differ. The check keeps back() off an empty string.
  if (!Bytes.empty()) Bytes.back() = 'z';
  return Bytes;
}

uint32_t ZlibCrc(const std::string& AData) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(AData.data()), static_cast<uInt>(AData.size())));
}

// Reads four bytes with the lowest first, as the gzip trailer stores them: 39 30 00 00 gives
// 0x3039, which is 12345. The caller must make sure that APos + 3 lies inside the data.
uint32_t LE32(const std::string& AData, size_t APos) {
  uint32_t Value = 0;
  // Goes from the highest byte down, shifting the earlier ones up. The cast to unsigned char keeps
  // bytes from 0x80 on from spreading their sign over the upper bits.
  for (int I = 3; I >= 0; --I)
    Value = (Value << 8) | static_cast<unsigned char>(AData[APos + static_cast<size_t>(I)]);
  return Value;
}

// A gzip member written by zlib itself, with the optional header fields asked for.
std::string ZlibGzipMember(const std::string& APayload, bool AExtra, bool AName, bool AComment,
                           bool AHeaderCrc) {
  // Zeroing the stream leaves its allocator pointers null, which makes zlib use its own.
  z_stream S{};
  // Window bits of 31 are 15 for a 32 KiB window plus 16, which asks zlib for a gzip header and
  // trailer in place of its own format.
  EXPECT_EQ(deflateInit2(&S, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // One subfield as the gzip format lays it out: a two-byte ID, the length 3 with its low byte
  // first, then three bytes of data.
  Bytef Extra[] = {'A', 'B', 3, 0, 1, 2, 3};
  Bytef Name[] = "payload.xml";
  Bytef Comment[] = "a comment";
  gz_header Header{};
  Header.time = 1700000000;
  if (AExtra) {
    Header.extra = Extra;
    Header.extra_len = sizeof Extra;
  }
  if (AName) Header.name = Name;
  if (AComment) Header.comment = Comment;
  Header.hcrc = AHeaderCrc;
  // zlib keeps the pointer and reads the header during deflate, so Header and the arrays it points
  // to have to live until then. The call must come after deflateInit2 and before the first
  // deflate.
  EXPECT_EQ(deflateSetHeader(&S, &Header), Z_OK);
  std::string Out(deflateBound(&S, APayload.size()) + 64, '\0');
  S.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(APayload.data()));
  S.avail_in = static_cast<uInt>(APayload.size());
  S.next_out = reinterpret_cast<Bytef*>(Out.data());
  S.avail_out = static_cast<uInt>(Out.size());
  // All input and enough room are given at once, so a single call has to finish the member; Z_OK
  // here would mean that the output did not fit.
  EXPECT_EQ(deflate(&S, Z_FINISH), Z_STREAM_END);
  Out.resize(S.total_out);
  deflateEnd(&S);
  return Out;
}

std::string Packed(const std::string& APayload) {
  // CompressBytes replaces its argument in place, so it gets a copy and the caller's payload stays
  // available for comparison.
  std::string Data = APayload;
  CompressBytes(Data, GzipMarker);
  return Data;
}

// "gzipv2" and a gzip member of AMiB mebibytes of zeros, made without deflating them
// all: one mebibyte deflated and flushed to a byte boundary with a fresh dictionary
// may be repeated, followed by an empty final block.
std::string PackedZeros(size_t AMiB) {
  const std::string MiB(1 << 20, '\0');
  z_stream S{};
  // Negative window bits give raw deflate data without header or trailer. This is what allows the
  // piece to be repeated inside a member whose header and trailer are written by hand.
  EXPECT_EQ(deflateInit2(&S, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string Piece(deflateBound(&S, MiB.size()) + 64, '\0');
  S.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(MiB.data()));
  S.avail_in = static_cast<uInt>(MiB.size());
  S.next_out = reinterpret_cast<Bytef*>(Piece.data());
  S.avail_out = static_cast<uInt>(Piece.size());
  // A full flush ends the output on a byte boundary and forgets the history, so the piece refers
  // to nothing before itself and can follow any other copy. Z_FINISH would set the final-block
  // bit, and a reader would stop after the first copy.
  EXPECT_EQ(deflate(&S, Z_FULL_FLUSH), Z_OK);
  Piece.resize(S.total_out);
  deflateEnd(&S);
  uLong PieceCrc =
      crc32(0, reinterpret_cast<const Bytef*>(MiB.data()), static_cast<uInt>(MiB.size()));
  uLong Crc = 0;
  std::string Data = std::string(GzipMarker) + GzipHeader;
  for (size_t I = 0; I < AMiB; ++I) {
    Data += Piece;
    // Derives the CRC of the joined data from the two CRCs and the length of the second part, so
    // the zeros need not be run through crc32 again for each mebibyte.
    Crc = crc32_combine(Crc, PieceCrc, static_cast<z_off_t>(MiB.size()));
  }
  Data += std::string("\x03\x00", 2);  // the final block: fixed codes, end of block only
  uint64_t Size = static_cast<uint64_t>(AMiB) << 20;
  // The trailer is the CRC and then the unpacked size modulo 2^32, four bytes each with the lowest
  // first. For 1024 MiB the size is 0x40000000, written as 00 00 00 40.
  for (uint64_t Value : {static_cast<uint64_t>(Crc), Size})
    for (int I = 0; I < 4; ++I) Data += static_cast<char>((Value >> (8 * I)) & 0xFF);
  return Data;
}

// Runs AAction on a copy of AData; expects the data error and the copy untouched.
template <typename TAction>
void ExpectDataError(const std::string& AData, TAction AAction, const std::string& ALabel) {
  std::string Copy = AData;
  try {
    // An exception of another type is not caught here; it leaves the helper and fails the calling
    // test.
    AAction(Copy);
    ADD_FAILURE() << ALabel << ": no error";
  } catch (const EZDecompressionError& E) {
    EXPECT_STREQ(E.what(), "data error") << ALabel;
    EXPECT_STREQ(E.ClassName(), "EZDecompressionError") << ALabel;
  }
  // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of binary bytes.
  EXPECT_TRUE(Copy == AData) << ALabel << ": caller's bytes changed";
}

TEST(CompressionUtils, PacksOnlyPayloadsAboveThreshold) {
  struct Case {
    size_t Size;
    bool Packed;
  };
  // The threshold lies between the second pair: 8192 bytes stay plain and 8193 are packed.
  const Case Cases[] = {{0, false}, {1, false}, {8192, false}, {8193, true}, {300000, true}};
  for (const Case& C : Cases) {
    // XmlText cannot make an empty text, so for size 0 one byte is made and cut off again.
    const std::string Original = XmlText(C.Size == 0 ? 1 : C.Size).substr(0, C.Size);
    std::string Data = Original;
    CompressIfLarge(Data);
    if (!C.Packed) {
      EXPECT_EQ(Data, Original) << C.Size;
      continue;
    }
    // 6 bytes of marker, 10 of header and 8 of trailer. It is an assertion because the reads from
    // the end below need at least those bytes.
    ASSERT_GT(Data.size(), 6u + 10u + 8u) << C.Size;
    EXPECT_EQ(Data.substr(0, 6), "gzipv2") << C.Size;
    EXPECT_EQ(Data.substr(6, 10), GzipHeader) << C.Size;
    // The last eight bytes are the CRC of the unpacked data and then its size; both are compared
    // with values computed from the original.
    EXPECT_EQ(LE32(Data, Data.size() - 8), ZlibCrc(Original)) << C.Size;
    EXPECT_EQ(LE32(Data, Data.size() - 4), static_cast<uint32_t>(C.Size)) << C.Size;
    EXPECT_LT(Data.size(), C.Size) << C.Size;
    DecompressIfMarked(Data);
    EXPECT_TRUE(Data == Original) << C.Size;
  }
}

TEST(CompressionUtils, RoundTripsLargeMixedPayloadWithPrefix) {
  // Several output steps and a buffer large enough for huge pages.
  const std::string Original = XmlText(3000000) + NoiseBytes(2000000) + XmlText(900000);
  std::string Data = Original;
  CompressBytes(Data, "PFX");
  EXPECT_EQ(Data.substr(0, 3), "PFX");
  // The 3 is the offset at which the member starts. DecompressBytes looks for no marker, so a
  // prefix other than "gzipv2" works as long as its length is passed.
  DecompressBytes(Data, 3);
  EXPECT_TRUE(Data == Original);
}

TEST(CompressionUtils, SystemGzipReadsPackedMember) {
  TTempDir Dir;
  const std::string Original = XmlText(50000) + NoiseBytes(40000);
  std::string Data = Original;
  CompressIfLarge(Data);
  ASSERT_TRUE(HasGzipMarker(Data));
  // Cuts the six marker bytes, which the gzip program would not recognise.
  WriteFile(Dir / "payload.gz", Data.substr(6));
  // Exit status 0 also says that no bytes follow the member.
  ASSERT_EQ(RunCommand("gzip -d '" + (Dir / "payload.gz") + "' 2>&1"), 0);
  EXPECT_TRUE(ReadFile(Dir / "payload") == Original);
}

TEST(CompressionUtils, ReadsMembersOfSystemGzip) {
  struct Case {
    const char* Options;
    bool HasName;
  };
  // Without -n the gzip program stores the file name in the header, which moves the start of the
  // deflate data. The levels vary the compressed stream as well.
  const Case Cases[] = {{"-n", false}, {"", true}, {"-9", true}, {"-1 -n", false}};
  TTempDir Dir;
  const std::string Original = XmlText(30000);
  for (const Case& C : Cases) {
    // Written again in each round because gzip replaces its input with the .gz file. The -f option
    // lets it overwrite the .gz file left by the round before.
    WriteFile(Dir / "payload.xml", Original);
    ASSERT_EQ(RunCommand(std::string("gzip -f ") + C.Options + " '" + (Dir / "payload.xml") + "'"), 0);
    std::string Member = ReadFile(Dir / "payload.xml.gz");
    ASSERT_GT(Member.size(), 10u);
    // Byte 3 of a member holds the flags, and bit 3 says that a file name follows the fixed
    // header. This proves that the case really has the header it is meant to test.
    EXPECT_EQ((Member[3] & 0x08) != 0, C.HasName) << C.Options;
    std::string Data = "gzipv2" + Member;
    DecompressIfMarked(Data);
    EXPECT_TRUE(Data == Original) << C.Options;
  }
}

TEST(CompressionUtils, SkipsOptionalHeaderFields) {
  struct Case {
    bool Extra, Name, Comment, HeaderCrc;
  };
  // Each optional field alone, then all four together, where a reader must skip them in the order
  // of the format: extra field, name, comment, header CRC.
  const Case Cases[] = {{true, false, false, false}, {false, true, false, false},
                        {false, false, true, false}, {false, false, false, true},
                        {true, true, true, true}};
  const std::string Original = XmlText(20000);
  for (const Case& C : Cases) {
    std::string Data = "gzipv2" + ZlibGzipMember(Original, C.Extra, C.Name, C.Comment, C.HeaderCrc);
    DecompressIfMarked(Data);
    EXPECT_TRUE(Data == Original) << C.Extra << C.Name << C.Comment << C.HeaderCrc;
  }
}

TEST(CompressionUtils, DamagedMembersFailWithDataError) {
  // Offsets below count from the start of the marker: the member's ID bytes are at 6 and 7, the
  // method at 8, the flags at 9, and the deflate data starts at 16. From the end, the CRC starts
  // at End - 8 and the size at End - 4.
  const std::string Good = Packed(XmlText(20000));
  const size_t End = Good.size();
  auto Changed = [&](size_t APos, char AValue) {
    std::string Data = Good;
    Data[APos] = AValue;
    return Data;
  };
  // Flipping a bit is sure to change the byte, whereas a fixed value might equal what is already
  // there.
  auto Xored = [&](size_t APos) { return Changed(APos, static_cast<char>(Good[APos] ^ 0x01)); };
  struct Case {
    const char* Label;
    std::string Data;
  };
  // The 0x07 at offset 16 sets the three lowest bits: a final block of type 3, which deflate
  // reserves. Strings with null bytes carry their length so that the header is not cut short.
  const Case Cases[] = {
      {"CRC altered", Xored(End - 8)},
      {"CRC high byte altered", Xored(End - 5)},
      {"ISIZE altered", Xored(End - 4)},
      {"bad ID1", Changed(6, 0x1E)},
      {"bad ID2", Changed(7, 0x00)},
      {"method not deflate", Changed(8, 7)},
      {"reserved flag 5", Changed(9, 0x20)},
      {"reserved flag 6", Changed(9, 0x40)},
      {"reserved flag 7", Changed(9, static_cast<char>(0x80))},
      {"invalid block type", Changed(16, static_cast<char>(0x07))},
      {"marker only", "gzipv2"},
      {"short header", Good.substr(0, 6 + 9)},
      {"header alone", Good.substr(0, 6 + 10)},
      {"cut in the stream", Good.substr(0, End / 2)},
      {"trailer cut", Good.substr(0, End - 3)},
      {"trailer missing", Good.substr(0, End - 8)},
      {"name without end", "gzipv2" + std::string("\x1F\x8B\x08\x08\0\0\0\0\0\0abc", 13)},
      {"extra beyond end", "gzipv2" + std::string("\x1F\x8B\x08\x04\0\0\0\0\0\0\x10\0ab", 14)},
      {"not a gzip member", "gzipv2<ROOT/>"},
  };
  for (const Case& C : Cases) {
    // The same damage goes through both entry points: this one finds the member by its marker, the
    // next is told that it starts at offset 6. Both must report the same error and leave the bytes
    // alone.
    ExpectDataError(C.Data, [](std::string& AData) { DecompressIfMarked(AData); }, C.Label);
    ExpectDataError(C.Data, [](std::string& AData) { DecompressBytes(AData, 6); }, C.Label);
  }
  // A sound member packed from 20000 bytes of repetitive text is far shorter than 100000, so the
  // offset itself is the error here.
  ExpectDataError(Good, [](std::string& AData) { DecompressBytes(AData, 100000); }, "offset beyond end");
}

TEST(CompressionUtils, ReadsFirstMemberOnly) {
  const std::string First = XmlText(200000);
  // The second member is added without its marker, so it directly follows the trailer of the
  // first. It must be neither appended to the result nor treated as damage.
  std::string Data = Packed(First) + Packed("tail").substr(6);
  DecompressIfMarked(Data);
  EXPECT_TRUE(Data == First);
}

TEST(CompressionUtils, OnlyExactMarkerMeansPacked) {
  const std::string Member = Packed(XmlText(10000)).substr(6);
  // Near misses of the marker: cut short, in other case, without the version, or after a blank.
  // Those with a real member behind them would unpack if the comparison were looser.
  const std::string Cases[] = {"", "gzipv", "gzip", "GZIPV2" + Member, "Gzipv2" + Member,
                               "gzip" + Member, " gzipv2" + Member};
  for (const std::string& Plain : Cases) {
    EXPECT_FALSE(HasGzipMarker(Plain)) << Plain.substr(0, 7);
    std::string Data = Plain;
    DecompressIfMarked(Data);
    EXPECT_TRUE(Data == Plain) << Plain.substr(0, 7);
    std::istringstream Stream(Plain);
    // The old content shows whether the reader replaces the string; appending would leave "old" in
    // front.
    std::string Read = "old";
    ReadPayload(Stream, Read);
    EXPECT_TRUE(Read == Plain) << Plain.substr(0, 7);
  }
  // The marker alone counts as packed, although unpacking it fails for want of a member.
  EXPECT_TRUE(HasGzipMarker("gzipv2"));
}

TEST(CompressionUtils, UnpackedPayloadIsTrimmed) {
  struct Case {
    std::string Payload;
    std::string Expected;
  };
  // The body has to exceed 8192 bytes, or CompressIfLarge would leave the payload plain and
  // nothing would be trimmed.
  const std::string Body = XmlText(9000);
  const Case Cases[] = {
      {Body + "\r\n", Body},
      {Body, Body},
      {Body + " \t\r\n" + std::string(3, '\0'), Body},
      {std::string(9000, ' '), ""},
  };
  for (const Case& C : Cases) {
    std::string Data = C.Payload;
    CompressIfLarge(Data);
    ASSERT_TRUE(HasGzipMarker(Data));
    DecompressIfMarked(Data);
    EXPECT_TRUE(Data == C.Expected) << C.Expected.size();
  }
}

TEST(CompressionUtils, TrimPayloadCutsBytesBelow33) {
  struct Case {
    std::string In, Out;
  };
  // 33 is "!", the lowest byte that is kept; a blank is 32. Blanks inside the text stay. The
  // Cyrillic letter guards against a signed comparison, in which its bytes would be negative and
  // so below 33.
  const Case Cases[] = {{"", ""},
                        {" \r\n", ""},
                        {"<a/>", "<a/>"},
                        {"a b \r\n", "a b"},
                        {std::string("x\0\x1F ", 4), "x"},
                        {"\x7F", "\x7F"},
                        {"!", "!"},
                        {"\xD0\xB0\n", "\xD0\xB0"}};
  for (const Case& C : Cases) {
    std::string Data = C.In;
    TrimPayload(Data);
    EXPECT_EQ(Data, C.Out);
  }
}

TEST(CompressionUtils, ReadPayloadTakesWholeStream) {
  const std::string Body = XmlText(40000);
  struct Case {
    const char* Label;
    std::string Stream;
    std::string Expected;
  };
  // The plain case keeps its line end while the packed one loses it: trimming belongs to
  // unpacking.
  const Case Cases[] = {{"empty", "", ""},
                        {"shorter than marker", "gz", "gz"},
                        {"plain with trailing blanks", "<a/>\r\n", "<a/>\r\n"},
                        {"packed", Packed(Body + "\r\n"), Body},
                        {"large plain", NoiseBytes(3000000), NoiseBytes(3000000)}};
  for (const Case& C : Cases) {
    std::istringstream Stream(C.Stream);
    // Puts the stream in the middle of its data. The whole content is expected all the same, so
    // the reader has to go back to the start where the stream can seek.
    Stream.seekg(static_cast<std::streamoff>(C.Stream.size() / 2));
    std::string Data = "old";
    ReadPayload(Stream, Data);
    EXPECT_TRUE(Data == C.Expected) << C.Label;
  }
}

// A stream buffer over bytes that cannot seek, as a pipe or a socket.
class TForwardOnlyBuffer : public std::streambuf {
 public:
  // The whole string becomes the read area. Seeking and refilling are not overridden, so the
  // defaults of std::streambuf apply: a seek fails, and the end of the area is the end of the
  // stream.
  explicit TForwardOnlyBuffer(std::string ABytes) : FBytes(std::move(ABytes)) {
    setg(FBytes.data(), FBytes.data(), FBytes.data() + FBytes.size());
  }

 private:
  // The read pointers of the base class point into this string, so it must not be changed while
  // the buffer is in use.
  std::string FBytes;
};

TEST(CompressionUtils, ReadPayloadReadsEveryByteAroundTheReadBlock) {
  // Sizes around the block in which streams of unknown size are read.
  const size_t Block = 1 << 20;
  // One byte below, at and above the block, and more than two blocks, to catch a lost or doubled
  // byte where one read ends and the next begins.
  const size_t Sizes[] = {0, 1, 300, Block - 1, Block, Block + 1, 2 * Block + 7};
  for (size_t Size : Sizes) {
    const std::string Bytes = Size == 0 ? std::string() : NoiseBytes(Size);
    std::istringstream Seekable(Bytes);
    std::string Data = "old";
    ReadPayload(Seekable, Data);
    EXPECT_TRUE(Data == Bytes) << "seekable, " << Size;
    // Without seeking the bytes are read from where the stream stands.
    TForwardOnlyBuffer Buffer(Bytes);
    std::istream ForwardOnly(&Buffer);
    // Size 300 skips 100 bytes and expects the last 200; sizes 0 and 1 skip nothing.
    size_t Skipped = Size / 3;
    ForwardOnly.ignore(static_cast<std::streamsize>(Skipped));
    // Data still holds the result of the seekable read, so this also shows that it is replaced.
    ReadPayload(ForwardOnly, Data);
    EXPECT_TRUE(Data == Bytes.substr(Skipped)) << "forward only, " << Size;
  }
}

TEST(CompressionUtils, ReadPayloadKeepsDataOnDamagedMember) {
  std::string Damaged = Packed(XmlText(20000));
  // The first byte of the stored CRC. The deflate data itself is sound, so the error appears only
  // once everything has been unpacked, and even then Data must not have been touched.
  Damaged[Damaged.size() - 8] ^= 0x01;
  std::istringstream Stream(Damaged);
  std::string Data = "old";
  EXPECT_THROW(ReadPayload(Stream, Data), EZDecompressionError);
  EXPECT_EQ(Data, "old");
}

TEST(CompressionUtils, UnpackingStopsAsSoonAsThePayloadPassesTheLimit) {
  const std::string Payload = XmlText(100000);
  struct Case {
    const char* Label;
    std::string Data;
    size_t Limit;
    std::string Expected;  // "" when the limit is passed
  };
  // The limit is inclusive and counts unpacked bytes: 100000 pass with a limit of 100000 and fail
  // with 99999. Data without the marker is not measured, as the limit of 10 shows.
  const Case Cases[] = {
      {"exactly the limit", Packed(Payload), Payload.size(), Payload},
      {"one byte more", Packed(Payload), Payload.size() - 1, ""},
      {"plain bytes are no payload", Payload, 10, Payload},
      // 1 MiB that unpacks to 1 GiB: unpacked whole it would take a gigabyte.
      {"1 GiB of zeros", PackedZeros(1024), 32 << 20, ""},
  };
  for (const Case& C : Cases) {
    std::string Data = C.Data;
    try {
      DecompressIfMarked(Data, C.Limit);
      EXPECT_EQ(Data, C.Expected) << C.Label;
    } catch (const EZPayloadTooLarge& E) {
      // Reached when the limit was passed; a case with an expected text must not come here.
      EXPECT_EQ(C.Expected, "") << C.Label << ": " << E.what();
      EXPECT_EQ(E.Limit(), C.Limit) << C.Label;
      EXPECT_EQ(E.Message(),
                "Распакованные данные больше " + SizeText(C.Limit) + ": распаковка прервана");
      EXPECT_TRUE(Data == C.Data) << C.Label << ": caller's bytes changed";
    }
  }
  // The stream reader keeps the same limit.
  std::istringstream Stream(PackedZeros(4));
  std::string Data = "old";
  // 4 MiB of zeros against a limit of 1 MiB.
  EXPECT_THROW(ReadPayload(Stream, Data, 1 << 20), EZPayloadTooLarge);
  EXPECT_EQ(Data, "old");
  // Without a limit the same member is whole, zeros and all (trimmed away).
  Data = PackedZeros(4);
  DecompressIfMarked(Data);
  EXPECT_EQ(Data, "");
}

TEST(CompressionUtils, VarArrayToTextEscapesAndJoins) {
  struct Case {
    const char* Label;
    Variant Value;
    std::string Text;
  };
  // A backslash goes before a semicolon, a backslash and a line feed inside an element. Separators
  // stand between elements, so an empty last element shows as a trailing semicolon. Null elements
  // become empty text, while an array without elements has its own word.
  const Case Cases[] = {
      {"spec list", TVariantArray{"a;b", "c\\d", ""}, "a\\;b;c\\\\d;"},
      {"no elements", TVariantArray{}, "emptyArray"},
      {"unassigned", Variant(), "emptyArray"},
      {"null", Variant::Null(), "emptyArray"},
      {"one element", TVariantArray{"x"}, "x"},
      {"line feed escaped, CR not", TVariantArray{"a\r\nb"}, "a\r\\\nb"},
      {"null element and numbers", TVariantArray{Variant::Null(), 42, true}, ";42;True"},
  };
  for (const Case& C : Cases) EXPECT_EQ(VarArrayToText(C.Value), C.Text) << C.Label;
  // A value that is neither an array nor empty is refused, and so is an array inside an array,
  // because the text has no way to show nesting.
  EXPECT_THROW(VarArrayToText(Variant("text")), EConvertError);
  EXPECT_THROW(VarArrayToText(TVariantArray{Variant(TVariantArray{"nested"})}), EConvertError);
}

std::vector<std::string> Strings(const TVariantArray& AArray) {
  std::vector<std::string> Result;
  for (const Variant& V : AArray) Result.push_back(V.AsString());
  return Result;
}

using TStrings = std::vector<std::string>;

TEST(CompressionUtils, TextToVarArrayOneDimensional) {
  struct Case {
    const char* Label;
    std::string Text;
    int Size;
    TStrings Expected;
  };
  // A cell is stored when its separator is read, which is why "z" is lost in the first case. In
  // "a;b\nc;" the line feed stores "b" in the second cell and goes back to the first, where "c"
  // then replaces "a".
  const Case Cases[] = {
      {"text after last separator dropped", "x;y;z", 3, {"x", "y", ""}},
      {"escapes", "a\\;b;c\\\\d;;", 3, {"a;b", "c\\d", ""}},
      {"carriage returns skipped, also after backslash", "a\r\\\r;b\r;", 1, {"a;b"}},
      {"escaped line feed", "a\\\nb;", 1, {"a\nb"}},
      {"line feed restarts at first cell", "a;b\nc;", 2, {"c", "b"}},
      {"empty text", "", 2, {"", ""}},
      {"size zero", "", 0, {}},
  };
  for (const Case& C : Cases) {
    TVariantArray Result = TextToVarArray(C.Text, C.Size, 0, true);
    EXPECT_EQ(Strings(Result), C.Expected) << C.Label;
  }
}

TEST(CompressionUtils, TextToVarArrayTwoDimensional) {
  // The first size and the first index are the column, the second the row. So Result[0] holds the
  // first cell of both lines, "x" and "z", and not the first line.
  TVariantArray Result = TextToVarArray("x;y\nz;w\n", 2, 2, false);
  ASSERT_EQ(Result.size(), 2u);
  EXPECT_EQ(Strings(Result[0].AsArray()), (TStrings{"x", "z"}));
  EXPECT_EQ(Strings(Result[1].AsArray()), (TStrings{"y", "w"}));

  // Unfilled cells stay empty; an unterminated last row is not stored.
  Result = TextToVarArray("a\\;1;b\r\nc", 2, 3, false);
  EXPECT_EQ(Strings(Result[0].AsArray()), (TStrings{"a;1", "", ""}));
  EXPECT_EQ(Strings(Result[1].AsArray()), (TStrings{"b", "", ""}));
}

TEST(CompressionUtils, TextToVarArrayCellOutsideSizesFails) {
  struct Case {
    const char* Label;
    std::string Text;
    int Size1, Size2;
    bool OneDimensional;
  };
  // A size of 0 fails only when there is a cell to store; the test above gets an empty array for
  // empty text. Negative sizes fail even without any text.
  const Case Cases[] = {
      {"1D too many cells", "a;b;c;", 2, 0, true},
      {"2D too many columns", "a;b;c\n", 2, 1, false},
      {"2D too many rows", "a;b\nc;d\n", 2, 1, false},
      {"size zero", "a;", 0, 0, true},
      {"negative size", "", -1, 0, true},
      {"negative row size", "", 1, -1, false},
  };
  for (const Case& C : Cases)
    EXPECT_THROW(TextToVarArray(C.Text, C.Size1, C.Size2, C.OneDimensional), ERangeError) << C.Label;
}

}  // namespace
