// Packed payloads ("gzipv2" and one gzip member) as the transports unpack them: a
// damaged member or one that unpacks past the limit is refused with its exception
// and leaves the payload as it was; what is packed unpacks to the same bytes. The
// array texts of values inside XML attributes are read into the sizes the caller
// gives.
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "common/CompressionUtils.h"
#include "platform/SysExceptions.h"

namespace {

constexpr size_t Limit = 1 << 20;

// Unpacks with the limit; checks that a refusal leaves the payload as it was.
void Unpack(const std::string& AInput) {
  std::string Data = AInput;
  try {
    DecompressIfMarked(Data, Limit);
    FUZZ_CHECK(Data.size() <= Limit);
  } catch (const EZPayloadTooLarge&) {
    FUZZ_CHECK(Data == AInput);
  } catch (const EZDecompressionError&) {
    FUZZ_CHECK(Data == AInput);
  }
  std::string Read = "unchanged";
  std::istringstream Stream(AInput);
  try {
    ReadPayload(Stream, Read, Limit);
    FUZZ_CHECK(Read.size() <= Limit);
  } catch (const EZPayloadTooLarge&) {
    FUZZ_CHECK(Read == "unchanged");
  } catch (const EZDecompressionError&) {
    FUZZ_CHECK(Read == "unchanged");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Input = FuzzText(AData, ASize);
  Unpack(Input);
  // The bytes after the marker as a bare member too, which reaches the header
  // parser without the marker's first six bytes.
  Unpack(GzipMarker + Input);

  // Packing and unpacking give the bytes back, trimmed.
  std::string Packed = Input;
  CompressBytes(Packed, GzipMarker);
  DecompressIfMarked(Packed);
  std::string Trimmed = Input;
  TrimPayload(Trimmed);
  FUZZ_CHECK(Packed == Trimmed);

  // An array text of up to 16 x 16 cells.
  if (ASize >= 2) {
    int Size1 = AData[0] % 17 - 1, Size2 = AData[1] % 17;
    try {
      TextToVarArray(Input.substr(2), Size1, Size2, (AData[1] & 0x80) != 0);
    } catch (const Exception&) {
      // ERangeError for a cell outside the sizes
    }
  }
  return 0;
}
