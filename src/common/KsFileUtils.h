// File version information: TFileVersionInfo reads the version block of an
// executable file (a PE version resource, or the ".versioninfo" section of an ELF
// file) and answers the fixed version numbers and the strings of its string table.
// A plain value record, created on the stack by its user; one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "common/VersionBlock.h"

struct TFileVersionInfo {
  uint32_t FSize = 0;  // size in bytes of the file's version block; 0 when it has none
  std::string FInfo;   // the raw version block; empty when there is none

  // Reads the version block of a file (native path; empty: the running program's own
  // file). A missing file, a file without a version block or a malformed one leaves
  // the record empty; never raises.
  void Init(const std::string& AFileName);
  bool IsEmpty() const { return FInfo.empty(); }
  // The fixed part ("\" of the block); false when the record is empty or the block
  // has no valid fixed part.
  bool GetFixedInfo(VS_FIXEDFILEINFO& FileInfo) const;
  // "major.minor" of the file version, "major.minor.release.build" with AMinorInfo;
  // empty when there is no fixed part.
  std::string GetVerStr(bool AMinorInfo) const;
  // "%d.%d" of the high and the low 16-bit half of AVersion.
  static std::string ToStr(uint32_t AVersion);
  // Init with the file, then GetVerStr.
  std::string GetFileVerStr(const std::string& AFileName, bool AMinorInfo);
  // Init with the running program's file, then GetVerStr.
  std::string GetExeVerStr(bool AMinorInfo);
  // The string AKey of the first translation, trimmed of blanks and control
  // characters; empty when there is none.
  std::string GetStringValue(const std::string& AKey) const;
};
