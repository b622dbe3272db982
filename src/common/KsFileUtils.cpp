#include "KsFileUtils.h"

#include <cstdio>

#include "common/BinaryFile.h"
#include "common/ELFSections.h"
#include "common/NSysUtils.h"
#include "common/PEResources.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"

namespace {

// The version block of a file, as GetFileVersionInfoSizeW and GetFileVersionInfoW
// find it: from the PE resource tree or the ELF ".versioninfo" section.
std::string ReadVersionBlock(const std::string& AFileName) {
  std::string Bytes;
  try {
    TBinaryFile File(AFileName);
    if (IsPEImage(File))
      Bytes = ReadPEVersionResource(File);
    else if (IsELFImage(File))
      Bytes = ReadELFVersionSection(File);
  } catch (const EBadFormat&) {
    // A file whose headers point nowhere has no usable version block: it counts as a
    // file without version information, which is not an error for the callers.
    return "";
  }
  return Bytes.substr(0, VersionBlockLength(Bytes));
}

std::string OwnFileName() {
  try {
    return GetModuleFileName();
  } catch (const EOSError&) {
    // Without the program's own path there is nothing to read: no version, no error.
    return "";
  }
}

}  // namespace

void TFileVersionInfo::Init(const std::string& AFileName) {
  FInfo.clear();
  FSize = 0;
  std::string FileName = AFileName.empty() ? OwnFileName() : AFileName;
  if (FileName.empty()) return;
  FInfo = ReadVersionBlock(FileName);
  FSize = static_cast<uint32_t>(FInfo.size());
}

bool TFileVersionInfo::GetFixedInfo(VS_FIXEDFILEINFO& FileInfo) const {
  TVersionValue Root;
  if (IsEmpty() || !QueryVersionValue(FInfo, "\\", Root)) return false;
  return DecodeFixedFileInfo(Root.Data, FileInfo);
}

std::string TFileVersionInfo::GetVerStr(bool AMinorInfo) const {
  VS_FIXEDFILEINFO Fixed;
  if (!GetFixedInfo(Fixed)) return "";
  std::string Text = ToStr(Fixed.dwFileVersionMS);
  if (AMinorInfo) Text += "." + ToStr(Fixed.dwFileVersionLS);
  return Text;
}

std::string TFileVersionInfo::ToStr(uint32_t AVersion) {
  return std::to_string(AVersion >> 16) + "." + std::to_string(AVersion & 0xFFFF);
}

std::string TFileVersionInfo::GetFileVerStr(const std::string& AFileName, bool AMinorInfo) {
  Init(AFileName);
  return GetVerStr(AMinorInfo);
}

std::string TFileVersionInfo::GetExeVerStr(bool AMinorInfo) {
  return GetFileVerStr("", AMinorInfo);
}

std::string TFileVersionInfo::GetStringValue(const std::string& AKey) const {
  TVersionValue Translation;
  if (IsEmpty() || !QueryVersionValue(FInfo, "\\VarFileInfo\\Translation", Translation)) return "";
  if (Translation.Data.size() < 4) return "";
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Translation.Data.data());
  unsigned Language = Bytes[0] | Bytes[1] << 8;
  unsigned CodePage = Bytes[2] | Bytes[3] << 8;
  char Table[16];
  std::snprintf(Table, sizeof Table, "%.4x%.4x", Language, CodePage);
  TVersionValue Value;
  if (!QueryVersionValue(FInfo, "\\StringFileInfo\\" + std::string(Table) + "\\" + AKey, Value))
    return "";
  return Trim(Utf16LEToUtf8(Value.Data));
}
