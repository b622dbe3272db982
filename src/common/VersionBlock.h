// The Windows version block (VS_VERSIONINFO): a tree of nodes, each with a length,
// a value length, a type, a UTF-16 key and a value, aligned to 32 bits. Queries by
// path as VerQueryValueW does: "\" gives the fixed part, "\VarFileInfo\Translation"
// the translation table, "\StringFileInfo\<lang><codepage>\<key>" a string. Pure
// functions over a buffer the caller owns; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The fixed part of a version block.
struct VS_FIXEDFILEINFO {
  uint32_t dwSignature = 0;  // VS_FFI_SIGNATURE
  uint32_t dwStrucVersion = 0;
  uint32_t dwFileVersionMS = 0;  // major << 16 | minor
  uint32_t dwFileVersionLS = 0;  // release << 16 | build
  uint32_t dwProductVersionMS = 0;
  uint32_t dwProductVersionLS = 0;
  uint32_t dwFileFlagsMask = 0;
  uint32_t dwFileFlags = 0;
  uint32_t dwFileOS = 0;
  uint32_t dwFileType = 0;
  uint32_t dwFileSubtype = 0;
  uint32_t dwFileDateMS = 0;
  uint32_t dwFileDateLS = 0;
};

constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
// The size of the fixed part in a block: thirteen 32-bit words.
constexpr size_t FixedFileInfoSize = 52;

// One value found by a query: its bytes inside the block, and whether the node says
// it is text (UTF-16, cut at the first null character).
struct TVersionValue {
  std::string_view Data;
  bool IsText = false;
};

// The length of the block that starts ABytes (its root node's own length), or 0
// when ABytes does not hold a whole node.
size_t VersionBlockLength(std::string_view ABytes);

// Looks up APath (components separated by backslashes, compared without regard to
// case) in ABlock; "\" or "" is the root. False when the path is not there or the
// block is malformed on the way to it; never reads outside ABlock.
bool QueryVersionValue(std::string_view ABlock, std::string_view APath, TVersionValue& AValue);

// The fixed part from a root value: false when it is too short or does not carry
// the VS_FFI_SIGNATURE.
bool DecodeFixedFileInfo(std::string_view AData, VS_FIXEDFILEINFO& AInfo);

// UTF-16LE text as UTF-8, up to the first null character; unpaired surrogates
// become U+FFFD and an odd last byte is dropped.
std::string Utf16LEToUtf8(std::string_view AData);
