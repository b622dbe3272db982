/*
 * Finds a section by name and returns its bytes. The first 16 bytes of the file decide the class
 * and byte order, and these select the layout by which the full header and then the section table
 * are read. The table is loaded once into memory, while section names are read from the file one
 * at a time as the search goes on. The first section with the wanted name ends the search, even if
 * it holds no bytes in the file.
 */
#include "ELFSections.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t ELFClass32 = 1;
constexpr uint8_t ELFClass64 = 2;
constexpr uint8_t ELFDataBigEndian = 2;
constexpr uint32_t SectionTypeNoBits = 8;
constexpr size_t IdentSize = 16;
// A version block's own length is a 16-bit number.
constexpr uint64_t MaxVersionBlockSize = 0xFFFF;

// Where the fields lie in the file header and in a section header of one class.
struct TLayout {
  size_t HeaderSize;
  size_t SectionTableAt, SectionTableWidth;
  size_t EntrySizeAt, SectionCountAt, NamesIndexAt;
  size_t SectionOffsetAt, SectionSizeAt, SectionFieldWidth;
};

// The values stand in the order of TLayout's members, so the two must change together.
constexpr TLayout Layout32 = {52, 0x20, 4, 0x2E, 0x30, 0x32, 16, 20, 4};
constexpr TLayout Layout64 = {64, 0x28, 8, 0x3A, 0x3C, 0x3E, 24, 32, 8};

struct TSectionHeader {
  uint32_t Name;
  uint32_t Type;
  uint64_t Offset;
  uint64_t Size;
};

uint64_t Field(const TByteView& AView, size_t AOffset, size_t AWidth) {
  return AWidth == 4 ? AView.U32(AOffset) : AView.U64(AOffset);
}

// The section headers as the file describes them.
class TSectionTable {
 public:
  TSectionTable(TBinaryFile& AFile, std::string_view AHeader, const TLayout& ALayout,
                bool ABigEndian)
      : FLayout(ALayout), FBigEndian(ABigEndian) {
    TByteView Header(AHeader, ABigEndian);
    uint64_t TableAt = Field(Header, ALayout.SectionTableAt, ALayout.SectionTableWidth);
    FEntrySize = Header.U16(ALayout.EntrySizeAt);
    FCount = Header.U16(ALayout.SectionCountAt);
    FNamesIndex = Header.U16(ALayout.NamesIndexAt);
    // An entry must reach the end of its size field, the last one read here: 24 bytes for 32-bit
    // files, 40 for 64-bit ones. Longer entries are fine, because Get steps by FEntrySize.
    if (FCount > 0 && FEntrySize < ALayout.SectionSizeAt + ALayout.SectionFieldWidth)
      throw EBadFormat("Section headers too small: " + std::to_string(FEntrySize));
    FTable = AFile.Read(TableAt, uint64_t{FCount} * FEntrySize);
  }

  size_t Count() const { return FCount; }
  size_t NamesIndex() const { return FNamesIndex; }

  // The index may come straight from the file, as the name table's does, so it is checked here
  // before the table is cut.
  TSectionHeader Get(size_t AIndex) const {
    if (AIndex >= FCount) throw EBadFormat("No section " + std::to_string(AIndex));
    TByteView Entry(std::string_view(FTable).substr(AIndex * FEntrySize, FEntrySize), FBigEndian);
    return {Entry.U32(0), Entry.U32(4),
            Field(Entry, FLayout.SectionOffsetAt, FLayout.SectionFieldWidth),
            Field(Entry, FLayout.SectionSizeAt, FLayout.SectionFieldWidth)};
  }

 private:
  // Only a reference is kept, so the layout must outlive the table; Layout32 and Layout64 do.
  const TLayout& FLayout;
  bool FBigEndian;
  size_t FEntrySize = 0;
  size_t FCount = 0;
  size_t FNamesIndex = 0;
  std::string FTable;
};

// True when the section name at ANameOffset of the name table is AName.
bool HasName(TBinaryFile& AFile, const TSectionHeader& ANames, uint32_t ANameOffset,
             std::string_view AName) {
  uint64_t Wanted = AName.size() + 1;  // with the null character
  // The offset is compared first so that the subtraction cannot wrap below zero. With a table of
  // 20 bytes and offset 10, ".versioninfo" wants 13 bytes but 10 remain, so nothing is read.
  if (ANames.Type == SectionTypeNoBits || ANameOffset > ANames.Size ||
      Wanted > ANames.Size - ANameOffset)
    return false;
  std::string Name = AFile.Read(ANames.Offset + ANameOffset, Wanted);
  // The null character must match too, or a longer name that merely begins with AName would pass.
  return Name.compare(0, AName.size(), AName) == 0 && Name.back() == '\0';
}

}  // namespace

// The size test lets a shorter file answer false without a read. The octal escape ends after three
// digits, whereas a hexadecimal one would swallow the E.
bool IsELFImage(TBinaryFile& AFile) { return AFile.Size() >= 4 && AFile.Read(0, 4) == "\177ELF"; }

std::string ReadELFVersionSection(TBinaryFile& AFile) {
  std::string IdentBytes = AFile.Read(0, IdentSize);
  TByteView Ident(IdentBytes);
  uint8_t Class = Ident.U8(4);
  if (Class != ELFClass32 && Class != ELFClass64)
    throw EBadFormat("Unknown ELF class " + std::to_string(Class));
  const TLayout& Layout = Class == ELFClass32 ? Layout32 : Layout64;
  bool BigEndian = Ident.U8(5) == ELFDataBigEndian;
  std::string Header = AFile.Read(0, Layout.HeaderSize);
  TSectionTable Table(AFile, Header, Layout, BigEndian);
  // Without this, Get would raise for a file that simply has no sections.
  if (Table.Count() == 0) return "";
  TSectionHeader Names = Table.Get(Table.NamesIndex());
  for (size_t I = 0; I < Table.Count(); ++I) {
    TSectionHeader Section = Table.Get(I);
    if (!HasName(AFile, Names, Section.Name, VersionInfoSectionName)) continue;
    // Such a section states a size but occupies no file space, so its offset must not be read.
    if (Section.Type == SectionTypeNoBits) return "";
    return AFile.Read(Section.Offset, std::min(Section.Size, MaxVersionBlockSize));
  }
  return "";
}
