// The packed form of server payloads ("gzipv2" and one gzip member) and the array text
// of values inside XML attributes. Byte arrays are std::string owned by the caller;
// the functions keep no state, so any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "common/Variants.h"
#include "platform/SysExceptions.h"

// An unpacking failure: a damaged member or bytes that are not a gzip member.
// The message is the compression library's "data error".
UPDATER_EXCEPTION_CLASS(EZDecompressionError, Exception);

// An unpacked payload that would be larger than the caller allows: unpacking stopped
// there. The message says so, in Russian, with the limit.
class EZPayloadTooLarge : public Exception {
 public:
  explicit EZPayloadTooLarge(size_t ALimit);
  const char* ClassName() const override { return "EZPayloadTooLarge"; }
  size_t Limit() const { return FLimit; }

 private:
  size_t FLimit;
};

// No limit on the unpacked size.
inline constexpr size_t NoPayloadLimit = SIZE_MAX;

// The six marker bytes in front of a packed payload.
inline constexpr const char* GzipMarker = "gzipv2";
// Payloads of this many bytes or fewer are never packed.
inline constexpr size_t CompressionThreshold = 8192;

// True when the first six bytes are exactly "gzipv2" (case counts).
bool HasGzipMarker(const std::string& AData);

// Replaces a payload longer than CompressionThreshold by "gzipv2" and its gzip member;
// leaves shorter ones unchanged.
void CompressIfLarge(std::string& AData);

// Replaces a payload that carries the marker by its unpacked, trimmed bytes; leaves
// any other unchanged. Raises EZDecompressionError, or EZPayloadTooLarge as soon as
// more than AMaxSize bytes come out, leaving AData as it was.
void DecompressIfMarked(std::string& AData, size_t AMaxSize = NoPayloadLimit);

// Reads the whole stream from its start (from where it stands when it cannot seek)
// into AData, unpacked and trimmed when it begins with the marker. Raises
// EZDecompressionError for a damaged member, EZPayloadTooLarge for one that unpacks
// to more than AMaxSize bytes; AData is then left as it was.
void ReadPayload(std::istream& AStream, std::string& AData, size_t AMaxSize = NoPayloadLimit);

// Replaces AData by APrefix followed by one gzip member of AData (header 1F 8B 08 00,
// MTIME 0, XFL 0, OS 0, raw deflate, CRC-32 and length little-endian). Fails only
// when memory is exhausted (std::bad_alloc).
void CompressBytes(std::string& AData, const std::string& APrefix);

// Replaces AData by the trimmed, unpacked payload of the gzip member that starts at
// AOffset (optional header fields are skipped; bytes after the member are ignored).
// Raises EZDecompressionError for a bad header, a damaged or truncated stream, or a
// trailer whose CRC-32 or length does not match, and EZPayloadTooLarge as soon as
// the output passes AMaxSize bytes (no more than one byte past it is ever written);
// AData is then left as it was.
void DecompressBytes(std::string& AData, size_t AOffset, size_t AMaxSize = NoPayloadLimit);

// Cuts the trailing bytes whose value is below 33 (control characters, blanks, zeros).
void TrimPayload(std::string& AData);

// The array text: "emptyArray" for an unassigned or null value or an array without
// elements; otherwise the text of each element (null gives "") with line feed, ";"
// and "\" escaped by "\", joined by ";". Raises EConvertError for a value that is
// not an array and for an element that is itself an array.
std::string VarArrayToText(const Variant& AArray);
std::string VarArrayToText(const TVariantArray& AArray);

// Reads an array text into strings of sizes the caller knows beforehand.
// One-dimensional: ASize1 strings, cells separated by ";" or line feeds.
// Two-dimensional: ASize1 columns, each a Variant holding a TVariantArray of ASize2
// strings (so Result[column].AsArray()[row]); cells separated by ";", rows ended by a
// line feed. Cells not in the text stay empty strings; text after the last separator
// is not stored. Raises ERangeError for a cell outside the sizes or a negative size.
TVariantArray TextToVarArray(const std::string& AText, int ASize1, int ASize2, bool AOneDimensional);
