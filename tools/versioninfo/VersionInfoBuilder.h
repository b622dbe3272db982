// Builds a Windows version block (VS_VERSIONINFO): the fixed part from version
// numbers, one string table for one translation, and the translation table. Used at
// build time to give updater.exe its version, and by the tests to make files with
// known version blocks. Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Four version numbers: major, minor, release, build.
struct TVersionNumbers {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
};

// What goes into a version block. Strings are UTF-8; they are stored as UTF-16.
struct TVersionInfoData {
  TVersionNumbers FileVersion;
  TVersionNumbers ProductVersion;
  uint32_t FileOS = 0x00040004;                              // VOS_NT_WINDOWS32
  uint32_t FileType = 1;                                     // VFT_APP
  uint16_t Language = 0x0419;                                // Russian
  uint16_t CodePage = 0x04E3;                                // Windows-1251
  std::vector<std::pair<std::string, std::string>> Strings;  // key, value
};

// The version block, little-endian, every node aligned to 32 bits.
std::string BuildVersionBlock(const TVersionInfoData& AData);

// One node of a version block with its value and its children already laid out;
// for building blocks of other shapes (tests of the reader). AText: AValue is UTF-16
// and its length counts characters. Raises std::length_error above 65535 bytes.
std::string BuildVersionNode(const std::string& AKey, const std::string& AValue, bool AText,
                             const std::vector<std::string>& AChildren);

// UTF-8 text as UTF-16LE bytes, without a null character.
std::string Utf8ToUtf16LE(const std::string& AText);
