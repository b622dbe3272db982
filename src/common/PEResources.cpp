#include "PEResources.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t PESignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t PE32Magic = 0x10B;
constexpr uint16_t PE32PlusMagic = 0x20B;
constexpr uint32_t ResourceDirectoryIndex = 2;
constexpr uint32_t RTVersion = 16;
constexpr uint32_t HighBit = 0x80000000;
constexpr size_t FileHeaderSize = 20;
constexpr size_t SectionHeaderSize = 40;
constexpr size_t ResourceDirectorySize = 16;
constexpr size_t ResourceEntrySize = 8;
// A version block's own length is a 16-bit number.
constexpr uint32_t MaxVersionBlockSize = 0xFFFF;

struct TSection {
  uint32_t VirtualAddress;
  uint32_t RawSize;
  uint32_t RawOffset;
};

// The parts of the headers that the resource lookup needs.
struct TPEImage {
  uint32_t ResourceRVA = 0;
  uint32_t ResourceSize = 0;
  std::vector<TSection> Sections;
};

// One entry of a resource directory: its name or number, and where it points.
struct TResourceEntry {
  uint32_t Name;
  uint32_t Offset;
  bool IsNamed() const { return Name & HighBit; }
  bool IsDirectory() const { return Offset & HighBit; }
  uint32_t Target() const { return Offset & ~HighBit; }
};

// The file offset of ALength bytes at the relative virtual address ARVA; they must
// lie within the raw data of one section.
uint64_t RVAToOffset(const TPEImage& AImage, uint32_t ARVA, uint32_t ALength) {
  for (const TSection& S : AImage.Sections) {
    if (ARVA < S.VirtualAddress || ARVA - S.VirtualAddress >= S.RawSize) continue;
    uint32_t Inside = ARVA - S.VirtualAddress;
    if (ALength > S.RawSize - Inside) break;
    return static_cast<uint64_t>(S.RawOffset) + Inside;
  }
  throw EBadFormat("Address " + std::to_string(ARVA) + " lies outside the sections' data");
}

std::string ReadRVA(TBinaryFile& AFile, const TPEImage& AImage, uint32_t ARVA, uint32_t ALength) {
  if (ALength == 0) return "";
  return AFile.Read(RVAToOffset(AImage, ARVA, ALength), ALength);
}

// The resource data directory from the optional header of either width.
void ReadResourceDirectory(TByteView AOptional, TPEImage& AImage) {
  uint16_t Magic = AOptional.U16(0);
  size_t CountAt = Magic == PE32Magic ? 92 : Magic == PE32PlusMagic ? 108 : 0;
  if (CountAt == 0) throw EBadFormat("Unknown optional header magic " + std::to_string(Magic));
  if (AOptional.U32(CountAt) <= ResourceDirectoryIndex) return;
  size_t EntryAt = CountAt + 4 + ResourceDirectoryIndex * 8;
  AImage.ResourceRVA = AOptional.U32(EntryAt);
  AImage.ResourceSize = AOptional.U32(EntryAt + 4);
}

// Every section's data must lie within the file, as the system's loader demands: a
// copy cut short (an interrupted download) is no image, even where the resources it
// still holds could be read.
void CheckSectionsWithinFile(TBinaryFile& AFile, const TPEImage& AImage) {
  for (const TSection& S : AImage.Sections)
    if (S.RawSize > 0 && uint64_t{S.RawOffset} + S.RawSize > AFile.Size())
      throw EBadFormat("A section's data runs past the end of the file");
}

TPEImage ReadHeaders(TBinaryFile& AFile) {
  std::string DOSHeader = AFile.Read(0, 64);
  uint32_t PEOffset = TByteView(DOSHeader).U32(60);  // e_lfanew
  std::string FileHeader = AFile.Read(PEOffset, 4 + FileHeaderSize);
  TByteView Header(FileHeader);
  if (Header.U32(0) != PESignature) throw EBadFormat("No PE signature");
  uint16_t SectionCount = Header.U16(4 + 2);
  uint16_t OptionalSize = Header.U16(4 + 16);
  uint64_t OptionalAt = static_cast<uint64_t>(PEOffset) + 4 + FileHeaderSize;
  TPEImage Image;
  std::string Optional = AFile.Read(OptionalAt, OptionalSize);
  ReadResourceDirectory(TByteView(Optional), Image);
  std::string Table =
      AFile.Read(OptionalAt + OptionalSize, uint64_t{SectionCount} * SectionHeaderSize);
  TByteView Sections(Table);
  for (size_t I = 0; I < SectionCount; ++I) {
    size_t At = I * SectionHeaderSize;
    Image.Sections.push_back({Sections.U32(At + 12), Sections.U32(At + 16), Sections.U32(At + 20)});
  }
  CheckSectionsWithinFile(AFile, Image);
  return Image;
}

// The entries of the resource directory at AOffset from the start of the tree.
std::vector<TResourceEntry> ReadDirectory(TBinaryFile& AFile, const TPEImage& AImage,
                                          uint32_t AOffset) {
  if (AOffset > AImage.ResourceSize)
    throw EBadFormat("Resource directory outside the resource data");
  uint32_t RVA = AImage.ResourceRVA + AOffset;
  std::string HeadBytes = ReadRVA(AFile, AImage, RVA, ResourceDirectorySize);
  TByteView Head(HeadBytes);
  uint32_t Count = uint32_t{Head.U16(12)} + Head.U16(14);
  std::string Table =
      ReadRVA(AFile, AImage, RVA + ResourceDirectorySize, Count * ResourceEntrySize);
  TByteView Entries(Table);
  std::vector<TResourceEntry> Result;
  for (uint32_t I = 0; I < Count; ++I)
    Result.push_back({Entries.U32(I * ResourceEntrySize), Entries.U32(I * ResourceEntrySize + 4)});
  return Result;
}

// The subdirectory that the first entry of the directory at AOffset points to
// (ANeedVersion: the entry of type RT_VERSION instead); 0 when there is none.
uint32_t Descend(TBinaryFile& AFile, const TPEImage& AImage, uint32_t AOffset, bool ANeedVersion) {
  for (const TResourceEntry& Entry : ReadDirectory(AFile, AImage, AOffset)) {
    if (ANeedVersion && (Entry.IsNamed() || Entry.Name != RTVersion)) continue;
    if (!Entry.IsDirectory())
      throw EBadFormat("A resource directory entry points to data too early");
    return Entry.Target();
  }
  return 0;
}

// The bytes of the data entry that the first entry of a language directory names.
std::string ReadFirstData(TBinaryFile& AFile, const TPEImage& AImage, uint32_t AOffset) {
  std::vector<TResourceEntry> Languages = ReadDirectory(AFile, AImage, AOffset);
  if (Languages.empty()) return "";
  if (Languages[0].IsDirectory()) throw EBadFormat("A resource tree is deeper than three levels");
  std::string EntryBytes = ReadRVA(AFile, AImage, AImage.ResourceRVA + Languages[0].Target(), 16);
  TByteView Entry(EntryBytes);
  uint32_t Size = std::min(Entry.U32(4), MaxVersionBlockSize);
  return ReadRVA(AFile, AImage, Entry.U32(0), Size);
}

}  // namespace

bool IsPEImage(TBinaryFile& AFile) { return AFile.Size() >= 2 && AFile.Read(0, 2) == "MZ"; }

std::string ReadPEVersionResource(TBinaryFile& AFile) {
  TPEImage Image = ReadHeaders(AFile);
  if (Image.ResourceRVA == 0 || Image.ResourceSize == 0) return "";
  uint32_t Names = Descend(AFile, Image, 0, true);
  if (Names == 0) return "";
  uint32_t Languages = Descend(AFile, Image, Names, false);
  if (Languages == 0) return "";
  return ReadFirstData(AFile, Image, Languages);
}
