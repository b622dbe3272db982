// Version information of executables: a PE version resource or the ".versioninfo"
// section of an ELF file, read from a file as the catalogue reads the client's
// files, and the version block's queries over the input taken as a block. A
// malformed file has no version; nothing is read outside the bytes.
#include <string>

#include "FuzzSupport.h"
#include "common/BinaryFile.h"
#include "common/ELFSections.h"
#include "common/KsFileUtils.h"
#include "common/PEResources.h"
#include "common/VersionBlock.h"

namespace {

void Query(std::string_view ABlock) {
  static const char* const Paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\041904E3\\FileVersion",
                                      "\\StringFileInfo\\041904e3\\ProductName", "\\StringFileInfo"};
  for (const char* Path : Paths) {
    TVersionValue Value;
    if (!QueryVersionValue(ABlock, Path, Value)) continue;
    FUZZ_CHECK(Value.Data.data() >= ABlock.data() &&
               Value.Data.data() + Value.Data.size() <= ABlock.data() + ABlock.size());
    VS_FIXEDFILEINFO Fixed;
    DecodeFixedFileInfo(Value.Data, Fixed);
    if (Value.IsText) Utf16LEToUtf8(Value.Data);
  }
  VersionBlockLength(ABlock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Bytes = FuzzText(AData, ASize);
  // The block alone, in a buffer of its own size so that any read past it shows.
  Query(Bytes);

  std::string Name = FuzzScratchFile(Bytes);
  TFileVersionInfo Info;
  Info.Init(Name);
  Info.GetVerStr(true);
  Info.GetStringValue("ProductName");
  Info.GetStringValue("FileVersion");
  try {
    TBinaryFile File(Name);
    if (IsPEImage(File)) ReadPEVersionResource(File);
  } catch (const EBadFormat&) {
    // headers or a resource tree that point outside the file
  }
  try {
    TBinaryFile File(Name);
    if (IsELFImage(File)) ReadELFVersionSection(File);
  } catch (const EBadFormat&) {
    // headers that point outside the file
  }
  return 0;
}
