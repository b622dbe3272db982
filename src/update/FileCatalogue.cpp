/*
 * Collects the files below a root folder that match path masks, and compares files by size, time
 * and, on request, CRC-32. BuildFileList cuts each mask at its backslashes into compiled parts,
 * and Build descends one folder level per part, adding each matching file under its relative key.
 * The list is sorted once, after the last mask. A checksum is read from disk when first asked for
 * and then kept in the TFileInfo, while the switch that makes Equals use it is global and affects
 * all later comparisons.
 */
#include "FileCatalogue.h"

#include "common/NSysUtils.h"
#include "platform/PathNames.h"
#include "platform/SysExceptions.h"
#include "update/FileMasks.h"
#include "update/UpdaterTransaction.h"

bool CatalogueUseCRC = false;

namespace {

// Characters that no file name may hold; the wildcards "*" and "?" are allowed.
bool HasInvalidPatternChars(const std::string& APart) {
  for (char C : APart) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character. "/" is refused because mask levels are separated by backslashes.
    unsigned char U = static_cast<unsigned char>(C);
    if (U < 32 || C == '"' || C == '<' || C == '>' || C == '|' || C == ':' || C == '/') return true;
  }
  return false;
}

}  // namespace

TFileInfo::TFileInfo(const std::string& AFileName, const std::string& AFilePath, int64_t ASize,
                     TDateTime AFileTime)
    : FPath(AFilePath), FFileName(AFileName), FDT(AFileTime), FSize(ASize) {}

TFileInfo::TFileInfo(const std::string& APath, const TSearchRec& ASearchRec)
    : FPath(APath),
      FFileName(ASearchRec.Name),
      FDT(SystemTimeToDateTime(ASearchRec.LastWrite)),
      FSize(ASearchRec.Size) {}

TFileInfo::TFileInfo(const std::string& AFullFileName) {
  TSearchRec Rec;
  // Returning here keeps the members' defaults, so a missing file or a folder looks like an
  // unnamed file of size 0 and time 0.
  if (AFullFileName.empty() || !FileSystem().GetFileInfo(AFullFileName, Rec) || Rec.IsDirectory) return;
  *this = TFileInfo(ExtractFileDir(AFullFileName), Rec);
}

bool TFileInfo::Equals(const TFileInfo* AObj) const {
  if (AObj == this) return true;
  if (!AObj) return false;
  // Size and time are already in memory and go first; GetCRC32 may have to read both files whole.
  if (FSize != AObj->FSize) return false;
  if (FDT != AObj->FDT) return false;
  if (CatalogueUseCRC && GetCRC32() != AObj->GetCRC32()) return false;
  return true;
}

bool TFileInfo::CompareFilesEquals(const std::string& AFileName1, const std::string& AFileName2, bool AUseCRC) {
  if (AFileName1.empty() || AFileName2.empty()) return false;
  // Needed because two missing files would both have size 0 and time 0, and Equals would call them
  // the same.
  if (!FileSystem().FileExists(AFileName1) || !FileSystem().FileExists(AFileName2)) return false;
  TFileInfo First(AFileName1), Second(AFileName2);
  CatalogueUseCRC = AUseCRC;
  return First.Equals(&Second);
}

uint32_t TFileInfo::GetCRC32() const {
  // 0 doubles as "not computed yet". Any other value is kept, so later changes to the file's
  // contents do not show in this object.
  if (FCRC32 == 0) CalcCRC32();
  return FCRC32;
}

void TFileInfo::CalcCRC32() const {
  FCRC32 = 0;
  std::string Full = GetFullPath();
  if (FileSystem().FileExists(Full)) FCRC32 = FileCRC32(Full);
}

std::string TFileInfo::GetFullPath() const {
  if (FFileName.empty() || IsAbsolutePath(FFileName)) return FFileName;
  return JoinPath(FPath, FFileName);
}

struct TFilesList::TMaskPart {
  std::string Text;
  TFileMask Mask;
};

bool TFilesList::BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir) {
  Clear();
  FFolderNames.clear();
  if (ARootDir.empty() || !FileSystem().DirectoryExists(ARootDir)) return false;
  std::string Root = WithoutTrailingDelimiters(ARootDir);
  for (const std::string& Mask : AMasks) {
    if (Mask.empty()) continue;
    std::vector<TMaskPart> Parts;
    std::string Clean = NormalizePath(Mask);
    // Cuts at each backslash: "data\*.dll" gives the parts "data" and "*.dll". The text after the
    // last backslash is a part too, even when empty.
    for (size_t Start = 0;;) {
      size_t End = Clean.find('\\', Start);
      std::string Part = Clean.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
      Parts.push_back(TMaskPart{Part, TFileMask(Part)});
      if (End == std::string::npos) break;
      Start = End + 1;
    }
    Build(Root, "", 0, Parts);
  }
  if (Count() > 0) Sort();
  return Count() > 0;
}

bool TFilesList::BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir,
                               std::unique_ptr<TFilesList>& AList, bool AWithStagedNames) {
  auto List = std::make_unique<TFilesList>();
  // Must be set before the build, which consults it in every folder. AList is assigned only
  // afterwards, so an exception leaves the caller's previous list in place.
  List->FWithStagedNames = AWithStagedNames;
  bool Found = List->BuildFileList(AMasks, ARootDir);
  AList = Found ? std::move(List) : nullptr;
  return Found;
}

// One level of the walk: the sub-folders that match the part are entered with the
// next part (when there is one), then the files that match it are added.
void TFilesList::Build(const std::string& AFolder, const std::string& AKeyDir, size_t AOffset,
                       const std::vector<TMaskPart>& AParts) {
  const TMaskPart& Part = AParts[AOffset];
  // An empty part is refused only at the first level; further down it compiles to a mask without
  // tokens.
  if ((AOffset == 0 && Part.Text.empty()) || HasInvalidPatternChars(Part.Text))
    throw EArgumentException("Invalid characters in search pattern");
  // Only the names that match the part are looked at more closely. The client
  // folder's listing keeps every name, once per folder, for the run's resolver.
  bool Last = AOffset + 1 == AParts.size();
  std::vector<std::string>* Names = nullptr;
  if (FWithStagedNames) {
    // Several masks can walk the same folder. Only the first visit records its names, or each
    // later one would append them again.
    auto [Folder, New] = FFolderNames.try_emplace(AFolder);
    if (New) Names = &Folder->second;
  }
  std::vector<TSearchRec> Entries = FileSystem().ListMatching(AFolder, [&](const std::string& AName) {
    // Recorded before the filter decides, so names that match no mask are kept as well.
    if (Names) Names->push_back(AName);
    return Matches(Part, Last, AName);
  });
  if (AOffset + 1 < AParts.size())
    for (const TSearchRec& Entry : Entries)
      if (Entry.IsDirectory)
        Build(JoinPath(AFolder, Entry.Name), AKeyDir.empty() ? Entry.Name : AKeyDir + '\\' + Entry.Name,
              AOffset + 1, AParts);
  // Files are added at every level, not just the last: the mask "*\*.dll" also lists the files
  // that lie directly in the root.
  for (const TSearchRec& Entry : Entries)
    if (!Entry.IsDirectory)
      AddData(AKeyDir.empty() ? Entry.Name : AKeyDir + '\\' + Entry.Name, std::make_unique<TFileInfo>(AFolder, Entry));
}

// A staged name counts where the name of its target would (files of the last part).
bool TFilesList::Matches(const TMaskPart& APart, bool ALast, const std::string& AName) const {
  if (APart.Mask.Matches(AName)) return true;
  // "a.dll.~new" is tested as "a.dll" and so matches "*.dll".
  return FWithStagedNames && ALast && IsStagingName(AName) &&
         APart.Mask.Matches(AName.substr(0, AName.size() - StagingSuffixLength));
}
