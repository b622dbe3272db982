// TFileVersionInfo over hand-made PE and ELF files whose version blocks come from
// the version block builder, and the block queries over malformed blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/KsFileUtils.h"
#include "versioninfo/VersionInfoBuilder.h"

namespace {

// Writes AWidth bytes of AValue at AOffset, growing ABytes as needed.
void Poke(std::string& ABytes, size_t AOffset, uint64_t AValue, size_t AWidth,
          bool ABigEndian = false) {
  // Only grows the string, so a field inside an existing image can be overwritten without changing
  // the file's length.
  if (ABytes.size() < AOffset + AWidth) ABytes.resize(AOffset + AWidth, '\0');
  for (size_t I = 0; I < AWidth; ++I) {
    // The shift picks the byte to write next. For 0x0102 in two bytes, little-endian writes 02 01;
    // big-endian starts with a shift of 8 and writes 01 02.
    size_t Shift = 8 * (ABigEndian ? AWidth - 1 - I : I);
    ABytes[AOffset + I] = static_cast<char>(AValue >> Shift & 0xFF);
  }
}

TVersionInfoData SampleData() {
  TVersionInfoData Data;
  Data.FileVersion = {1, 2, 3, 4};
  Data.ProductVersion = {5, 6, 7, 8};
  // The blanks and the tab after the product name must be gone when the value is read, and the
  // Russian text checks the way through UTF-16 and back.
  Data.Strings = {
      {"CompanyName", "Orvel"}, {"ProductName", "Updater  \t "}, {"FileDescription", "Обновление"}};
  return Data;
}

// Where the parts of the hand-made PE file lie.
constexpr size_t PEAt = 0x80;  // e_lfanew
// After the four bytes of the signature. The file header takes 20 bytes, hence the 24 for the
// optional header in the next line.
constexpr size_t FileHeaderAt = PEAt + 4;
constexpr size_t OptionalAt = PEAt + 24;
// Differs from the file offset below on purpose: a reader has to translate addresses through the
// section table, so 0x2068 in memory is 0x668 in the file.
constexpr uint32_t ResourceRVA = 0x2000;  // the second section
constexpr size_t ResourceAt = 0x600;      // its raw data in the file
// Offsets inside the resource tree.
constexpr uint32_t NameDirAt = 0x28, LanguageDirAt = 0x40, DataEntryAt = 0x58, BlockAt = 0x68;
// The high bit of an entry's second field says that it leads to another directory and not to data;
// in the first field it marks a name in place of a number.
constexpr uint32_t SubDir = 0x80000000;
constexpr uint32_t Nowhere = SubDir | 0x7FFFFF00;

// The fixed part of 112 or 96 bytes plus 16 data directories of 8 bytes: 240 or 224.
size_t OptionalSize(bool A64) { return A64 ? 240 : 224; }
size_t SectionTableAt(bool A64) { return OptionalAt + OptionalSize(A64); }

// Writes a directory header of 16 bytes, with the counts of named and numbered entries at 12 and
// 14, followed by entries of 8 bytes. The format wants named entries first, so the first ANamed of
// AEntries must be those.
void PutDirectory(std::string& ATree, size_t AAt, uint16_t ANamed,
                  const std::vector<std::pair<uint32_t, uint32_t>>& AEntries) {
  Poke(ATree, AAt + 12, ANamed, 2);
  Poke(ATree, AAt + 14, AEntries.size() - ANamed, 2);
  for (size_t I = 0; I < AEntries.size(); ++I) {
    Poke(ATree, AAt + 16 + I * 8, AEntries[I].first, 4);
    Poke(ATree, AAt + 20 + I * 8, AEntries[I].second, 4);
  }
}

// A resource tree whose root also has a named type and an icon type that point
// nowhere: following either instead of RT_VERSION makes the file unreadable.
std::string ResourceTree(const std::string& ABlock) {
  std::string Tree;
  // The root takes 16 + 3 * 8 = 40 bytes, which is where NameDirAt (0x28) begins. The two
  // directories below it have one entry and take 24 bytes each. A change in the number of entries
  // means moving the offsets.
  PutDirectory(Tree, 0, 1, {{SubDir | 0x200, Nowhere}, {3, Nowhere}, {16, SubDir | NameDirAt}});
  PutDirectory(Tree, NameDirAt, 0, {{1, SubDir | LanguageDirAt}});
  PutDirectory(Tree, LanguageDirAt, 0, {{0x0419, DataEntryAt}});
  // Unlike the offsets inside the tree, a data entry holds an address in the loaded image: 0x2000
  // + 0x68 = 0x2068.
  Poke(Tree, DataEntryAt, ResourceRVA + BlockAt, 4);
  Poke(Tree, DataEntryAt + 4, ABlock.size(), 4);
  // Fills the last 8 bytes of the 16-byte data entry with zeros, so that the block starts exactly
  // at BlockAt.
  Tree.resize(BlockAt);
  return Tree + ABlock;
}

void PutSection(std::string& AImage, size_t AAt, const char* AName, uint32_t ARVA, uint32_t ASize,
                uint32_t ARaw) {
  // The name field is 8 bytes, padded with nulls. AName must not be longer, or the subtraction
  // wraps around.
  AImage.replace(AAt, 8, std::string(AName).append(8 - std::string(AName).size(), '\0'));
  Poke(AImage, AAt + 8, ASize, 4);  // VirtualSize
  Poke(AImage, AAt + 12, ARVA, 4);
  Poke(AImage, AAt + 16, ASize, 4);  // SizeOfRawData
  Poke(AImage, AAt + 20, ARaw, 4);
}

// A PE file (32 or 64-bit) with a code section and a resource section that holds
// ABlock as its version resource; without AWithResources the resource data
// directory is empty. The file ends where the block ends.
std::string MakePE(const std::string& ABlock, bool A64, bool AWithResources = true) {
  // The headers and both section entries end below 0x200 even in the 64-bit form, so they stay
  // clear of the code section's data at 0x400.
  std::string Image(ResourceAt, '\0');
  Image.replace(0, 2, "MZ");
  Poke(Image, 60, PEAt, 4);
  Image.replace(PEAt, 4, std::string("PE\0\0", 4));
  Poke(Image, FileHeaderAt, A64 ? 0x8664 : 0x14C, 2);
  Poke(Image, FileHeaderAt + 2, 2, 2);  // two sections
  Poke(Image, FileHeaderAt + 16, OptionalSize(A64), 2);
  Poke(Image, OptionalAt, A64 ? 0x20B : 0x10B, 2);
  // The data directories are the last part of the optional header; their count is the four bytes
  // before them.
  size_t Directories = OptionalAt + (A64 ? 112 : 96);
  Poke(Image, Directories - 4, 16, 4);  // NumberOfRvaAndSizes
  std::string Tree = ResourceTree(ABlock);
  if (AWithResources) {
    // The resource table is directory number 2, and a directory is 8 bytes: address, then size.
    Poke(Image, Directories + 2 * 8, ResourceRVA, 4);
    Poke(Image, Directories + 2 * 8 + 4, Tree.size(), 4);
  }
  // An unrelated section comes first, so a reader that takes the first section without comparing
  // addresses looks in the wrong place.
  PutSection(Image, SectionTableAt(A64), ".text", 0x1000, 0x200, 0x400);
  PutSection(Image, SectionTableAt(A64) + 40, ".rsrc", ResourceRVA, Tree.size(), ResourceAt);
  return Image + Tree;
}

// An ELF file with a section AName holding ABlock, and the section name table.
std::string MakeELF(const std::string& ABlock, bool A64, bool ABigEndian,
                    const std::string& AName = ".versioninfo", uint32_t ASectionType = 1) {
  size_t Wide = A64 ? 8 : 4;
  size_t HeaderSize = A64 ? 64 : 52, EntrySize = A64 ? 64 : 40;
  // A name table starts with a null byte, so AName lies at offset 1 and ".shstrtab" at the length
  // of AName plus 2. The section entries below refer to these offsets.
  std::string Names = std::string("\0", 1) + AName + '\0' + ".shstrtab" + '\0';
  // The section table follows the names, rounded up to a multiple of 8.
  size_t BlockAt = 0x80, NamesAt = BlockAt + ABlock.size(),
         TableAt = (NamesAt + Names.size() + 7) / 8 * 8;
  std::string File = "\177ELF";
  Poke(File, 4, A64 ? 2 : 1, 1);
  Poke(File, 5, ABigEndian ? 2 : 1, 1);
  Poke(File, 6, 1, 1);
  // The fields of the headers follow the byte order of the file; the single bytes above do not
  // depend on it.
  auto Put = [&](size_t AAt, uint64_t AValue, size_t AWidth) {
    Poke(File, AAt, AValue, AWidth, ABigEndian);
  };
  Put(A64 ? 0x28 : 0x20, TableAt, Wide);  // e_shoff
  Put(A64 ? 0x34 : 0x28, HeaderSize, 2);  // e_ehsize
  Put(A64 ? 0x3A : 0x2E, EntrySize, 2);   // e_shentsize
  Put(A64 ? 0x3C : 0x30, 3, 2);           // e_shnum
  Put(A64 ? 0x3E : 0x32, 2, 2);           // e_shstrndx
  File.resize(BlockAt, '\0');
  File += ABlock + Names;
  // AName is the offset of a name in Names here and hides the string parameter of the function.
  auto Section = [&](size_t AIndex, uint32_t AName, uint32_t AType, uint64_t AOffset,
                     uint64_t ASize) {
    size_t At = TableAt + AIndex * EntrySize;
    Put(At, AName, 4);
    Put(At + 4, AType, 4);
    Put(At + (A64 ? 24 : 16), AOffset, Wide);
    Put(At + (A64 ? 32 : 20), ASize, Wide);
    // Writes the last byte of the entry so that the file reaches its end even though the fields
    // after the size are not set. Otherwise the last entry would be cut short.
    Poke(File, At + EntrySize - 1, 0, 1);
  };
  // Entry 0 of an ELF section table is reserved and empty, so the version section is number 1 and
  // the name table number 2, as e_shstrndx says.
  Section(0, 0, 0, 0, 0);
  Section(1, 1, ASectionType, BlockAt, ABlock.size());
  Section(2, static_cast<uint32_t>(AName.size() + 2), 3, NamesAt, Names.size());
  return File;
}

// Asks through each way of reading, so a failed Init must leave no part of a version behind,
// neither the size nor the strings.
void ExpectNoVersion(const TFileVersionInfo& AInfo, const std::string& ALabel) {
  SCOPED_TRACE(ALabel);
  EXPECT_TRUE(AInfo.IsEmpty());
  EXPECT_EQ(AInfo.FSize, 0u);
  VS_FIXEDFILEINFO Fixed;
  EXPECT_FALSE(AInfo.GetFixedInfo(Fixed));
  EXPECT_EQ(AInfo.GetVerStr(false), "");
  EXPECT_EQ(AInfo.GetVerStr(true), "");
  EXPECT_EQ(AInfo.GetStringValue("ProductName"), "");
}

// The same file name is used for each call, so the content before is overwritten. Init has read
// what it needs when the object is returned.
TFileVersionInfo InfoOf(const TTempDir& ADir, const std::string& AContent) {
  WriteFile(ADir / "file.exe", AContent);
  TFileVersionInfo Info;
  Info.Init(ADir / "file.exe");
  return Info;
}

}  // namespace

TEST(FileVersionInfo, ReadsVersionAndStringsFromPEAndELF) {
  TTempDir Dir;
  std::string Block = BuildVersionBlock(SampleData());
  struct Case {
    const char* Label;
    std::string File;
  };
  // The same block goes into all six files. In the big-endian ELF files just the headers change
  // their byte order; the block stays little-endian.
  const Case Cases[] = {
      {"PE32", MakePE(Block, false)},
      {"PE32+", MakePE(Block, true)},
      {"ELF32 little-endian", MakeELF(Block, false, false)},
      {"ELF64 little-endian", MakeELF(Block, true, false)},
      {"ELF32 big-endian", MakeELF(Block, false, true)},
      {"ELF64 big-endian", MakeELF(Block, true, true)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Label);
    TFileVersionInfo Info = InfoOf(Dir, C.File);
    EXPECT_FALSE(Info.IsEmpty());
    EXPECT_EQ(Info.FSize, Block.size());
    EXPECT_EQ(Info.FInfo, Block);
    EXPECT_EQ(Info.GetVerStr(false), "1.2");
    EXPECT_EQ(Info.GetVerStr(true), "1.2.3.4");
    VS_FIXEDFILEINFO Fixed;
    ASSERT_TRUE(Info.GetFixedInfo(Fixed));
    EXPECT_EQ(Fixed.dwSignature, VS_FFI_SIGNATURE);
    // The high half is the major number: version 1.2 is 1 * 65536 + 2, and 3.4 fills the lower
    // word in the same way.
    EXPECT_EQ(Fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(Fixed.dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(Fixed.dwProductVersionMS, 0x00050006u);
    EXPECT_EQ(Fixed.dwProductVersionLS, 0x00070008u);
    // Only a Russian translation (0419, code page 04E3): its table is found by the
    // lower-case name that the query builds, and blanks after the value are gone.
    EXPECT_EQ(Info.GetStringValue("ProductName"), "Updater");
    EXPECT_EQ(Info.GetStringValue("CompanyName"), "Orvel");
    EXPECT_EQ(Info.GetStringValue("FileDescription"), "Обновление");
    EXPECT_EQ(Info.GetStringValue("LegalCopyright"), "");
  }
}

TEST(FileVersionInfo, FilesWithoutVersionAreEmpty) {
  TTempDir Dir;
  std::string Block = BuildVersionBlock(SampleData());
  struct Case {
    const char* Label;
    std::string File;
  };
  // The section name has to match in full and in case: one character more or less is another
  // section. Type 8 marks a section that occupies no space in the file, so its offset and size
  // must not be followed.
  const Case Cases[] = {
      {"text file", "MZ is not enough to be a program\n"},
      {"empty file", ""},
      {"PE without resources", MakePE(Block, false, false)},
      {"ELF without the section", MakeELF(Block, true, false, ".versioninfo2")},
      {"ELF with a shorter name", MakeELF(Block, true, false, ".versioninf")},
      {"ELF with the name in other case", MakeELF(Block, true, false, ".VERSIONINFO")},
      {"ELF section without file data", MakeELF(Block, true, false, ".versioninfo", 8)},
  };
  for (const Case& C : Cases) ExpectNoVersion(InfoOf(Dir, C.File), C.Label);

  TFileVersionInfo Info;
  Info.Init(Dir / "missing.exe");
  ExpectNoVersion(Info, "missing file");
  Info.Init(Dir.Path());
  ExpectNoVersion(Info, "folder");
}

TEST(FileVersionInfo, InitForgetsTheFileBefore) {
  TTempDir Dir;
  TFileVersionInfo Info = InfoOf(Dir, MakePE(BuildVersionBlock(SampleData()), false));
  ASSERT_EQ(Info.GetVerStr(true), "1.2.3.4");
  // GetFileVerStr reads the given file into the same object, so a failure must also clear what the
  // good file had left.
  EXPECT_EQ(Info.GetFileVerStr(Dir / "missing.exe", true), "");
  ExpectNoVersion(Info, "after Init with a missing file");
}

TEST(FileVersionInfo, OwnProgramWithoutVersionIsEmpty) {
  // The test program carries no version block; Init("") reads it, not some other file.
  TFileVersionInfo Info;
  EXPECT_EQ(Info.GetExeVerStr(true), "");
  ExpectNoVersion(Info, "own program");
}

TEST(FileVersionInfo, MalformedPEHasNoVersion) {
  TTempDir Dir;
  std::string Block = BuildVersionBlock(SampleData());
  size_t Tree = ResourceAt;
  struct Case {
    const char* Label;
    bool Is64;
    size_t Offset;
    uint32_t Value;
    size_t Width;
  };
  // Each case overwrites one field of a good file. Distances in the cases follow the layout above:
  // 40 is one section entry, 16 and 20 in it are raw size and raw offset; in a directory, 14 is
  // the count of numbered entries and 20 the target of the first one. A raw size of 0x60 ends
  // inside the data entry, which runs from 0x58 to 0x68.
  const Case Cases[] = {
      {"e_lfanew beyond the end", false, 60, 0xFFFFFFF0, 4},
      {"no PE signature", false, PEAt, 0x00004551, 4},
      {"unknown optional header", false, OptionalAt, 0x999, 2},
      {"optional header beyond the end", true, FileHeaderAt + 16, 0xFFFF, 2},
      {"section table beyond the end", false, FileHeaderAt + 2, 0xFFFF, 2},
      {"no sections", false, FileHeaderAt + 2, 0, 2},
      {"resource raw data too short for the tree", false, SectionTableAt(false) + 40 + 16, 0x60, 4},
      {"resource raw data offset beyond the end", true, SectionTableAt(true) + 40 + 20, 0xFFFFFF00,
       4},
      {"entry count beyond the section", false, Tree + 14, 0xFFFF, 2},
      {"RT_VERSION points outside", false, Tree + 16 + 2 * 8 + 4, Nowhere, 4},
      {"names point back to the root", false, Tree + NameDirAt + 20, SubDir, 4},
      {"names point to data", false, Tree + NameDirAt + 20, DataEntryAt, 4},
      {"language points to a directory", false, Tree + LanguageDirAt + 20, SubDir | DataEntryAt, 4},
      {"data outside every section", false, Tree + DataEntryAt, 0x10, 4},
      {"data size beyond the section", true, Tree + DataEntryAt + 4, 0x10000000, 4},
      {"block longer than the resource", false, Tree + BlockAt, 0xFFFF, 2},
      {"block shorter than a node", false, Tree + BlockAt, 4, 2},
  };
  for (const Case& C : Cases) {
    // Built anew for each case so that the damage does not add up.
    std::string File = MakePE(Block, C.Is64);
    Poke(File, C.Offset, C.Value, C.Width);
    ExpectNoVersion(InfoOf(Dir, File), C.Label);
  }
}

TEST(FileVersionInfo, TruncatedFilesHaveNoVersion) {
  TTempDir Dir;
  std::string Block = BuildVersionBlock(SampleData());
  // The lengths run from 0 to one byte less than the whole; the complete file is left out because
  // it does have a version.
  for (const std::string& Whole :
       {MakePE(Block, false), MakePE(Block, true), MakeELF(Block, false, true)}) {
    // Every file ends with the block or the headers that lead to it.
    for (size_t Length = 0; Length < Whole.size(); ++Length)
      ExpectNoVersion(InfoOf(Dir, Whole.substr(0, Length)), "cut at " + std::to_string(Length));
  }
}

TEST(FileVersionInfo, ToStrSplitsHalves) {
  struct Case {
    uint32_t Version;
    const char* Text;
  };
  // The halves are read without sign, so 0xFFFF is 65535. 0x000001C9 has an empty high half and
  // 0x1C9 = 457 in the low one.
  const Case Cases[] = {
      {0, "0.0"}, {0x0003000C, "3.12"}, {0x000001C9, "0.457"}, {0xFFFFFFFF, "65535.65535"}};
  for (const Case& C : Cases) EXPECT_EQ(TFileVersionInfo::ToStr(C.Version), C.Text) << C.Version;
}

// Blocks put together node by node, for the shapes the builder never makes.
namespace {

// Text values in a version block are UTF-16 with a null character at the end, which takes two
// bytes.
std::string Text(const std::string& AValue) { return Utf8ToUtf16LE(AValue) + std::string(2, '\0'); }

std::string Translations(const std::vector<std::pair<uint16_t, uint16_t>>& APairs) {
  std::string Value;
  // A pair takes four bytes, language first: 0x0419 and 0x04E3 become 19 04 E3 04. Writing at the
  // current size makes Poke append.
  for (auto [Language, CodePage] : APairs) {
    Poke(Value, Value.size(), Language, 2);
    Poke(Value, Value.size(), CodePage, 2);
  }
  return BuildVersionNode("VarFileInfo", "", true,
                          {BuildVersionNode("Translation", Value, false, {})});
}

// AName is the language and the code page as eight hexadecimal digits, the key by which a
// translation pair finds its table.
std::string Table(const char* AName, const std::string& AProductName) {
  return BuildVersionNode(AName, "", true,
                          {BuildVersionNode("ProductName", Text(AProductName), true, {})});
}

std::string FixedPart(uint32_t ASignature) {
  std::string Fixed;
  // The signature, the version of the structure, and the two halves of the file version:
  // 0x0003000C and 0x000001C9 read as 3.12.0.457. The rest of the structure stays zero.
  for (uint32_t Word : {ASignature, 0x10000u, 0x0003000Cu, 0x000001C9u})
    Poke(Fixed, Fixed.size(), Word, 4);
  Fixed.resize(FixedFileInfoSize, '\0');
  return Fixed;
}

std::string Root(const std::string& AFixed, const std::vector<std::string>& AChildren) {
  return BuildVersionNode("VS_VERSION_INFO", AFixed, false, AChildren);
}

}  // namespace

TEST(FileVersionInfo, BlocksOfOtherShapes) {
  TTempDir Dir;
  std::string Strings = BuildVersionNode(
      "StringFileInfo", "", true, {Table("041904E3", "Russian"), Table("040904B0", "English")});
  struct Case {
    const char* Label;
    std::string Block;
    const char* Version;
    const char* ProductName;
  };
  // The first pair of the translation list names the string table: 0409 and 04B0 lead to
  // "040904B0" although the Russian table comes first. Without a usable pair or a matching table
  // the value is empty, with no fall back to another table. The fixed part and the strings are
  // independent, so a wrong signature costs just the version number.
  const Case Cases[] = {
      {"the first translation decides",
       Root(FixedPart(VS_FFI_SIGNATURE),
            {Strings, Translations({{0x0409, 0x04B0}, {0x0419, 0x04E3}})}),
       "3.12.0.457", "English"},
      {"translation before the strings",
       Root(FixedPart(VS_FFI_SIGNATURE), {Translations({{0x0419, 0x04E3}}), Strings}), "3.12.0.457",
       "Russian"},
      {"no translation table", Root(FixedPart(VS_FFI_SIGNATURE), {Strings}), "3.12.0.457", ""},
      {"translation shorter than 4 bytes",
       Root(FixedPart(VS_FFI_SIGNATURE),
            {Strings, BuildVersionNode("VarFileInfo", "", true,
                                       {BuildVersionNode("Translation", "\x19\x04", false, {})})}),
       "3.12.0.457", ""},
      {"translation without a table",
       Root(FixedPart(VS_FFI_SIGNATURE), {Strings, Translations({{0x0407, 0x04E4}})}), "3.12.0.457",
       ""},
      {"wrong signature", Root(FixedPart(0xFEEF04BE), {Strings, Translations({{0x0419, 0x04E3}})}),
       "", "Russian"},
      {"no fixed part", Root("", {Strings, Translations({{0x0419, 0x04E3}})}), "", "Russian"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Label);
    TFileVersionInfo Info = InfoOf(Dir, MakePE(C.Block, false));
    EXPECT_FALSE(Info.IsEmpty());
    EXPECT_EQ(Info.GetVerStr(true), C.Version);
    EXPECT_EQ(Info.GetStringValue("ProductName"), C.ProductName);
  }
}

TEST(VersionBlock, QueriesIgnoreCaseAndEmptyComponents) {
  std::string Block = BuildVersionBlock(SampleData());
  struct Case {
    const char* Path;
    bool Found;
    const char* Text;
  };
  // Empty parts between, before or after backslashes are skipped, and case is ignored. A name must
  // still match in full, so "Company" does not find "CompanyName", and a path that goes on below a
  // string finds nothing.
  const Case Cases[] = {
      {"\\StringFileInfo\\041904E3\\CompanyName", true, "Orvel"},
      {"\\stringfileinfo\\041904e3\\COMPANYNAME", true, "Orvel"},
      {"StringFileInfo\\\\041904E3\\CompanyName\\", true, "Orvel"},
      {"\\StringFileInfo\\040904B0\\CompanyName", false, ""},
      {"\\StringFileInfo\\041904E3\\Company", false, ""},
      {"\\StringFileInfo\\041904E3\\CompanyName\\More", false, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Path);
    TVersionValue Value;
    ASSERT_EQ(QueryVersionValue(Block, C.Path, Value), C.Found);
    if (C.Found) {
      EXPECT_TRUE(Value.IsText);
      EXPECT_EQ(Utf16LEToUtf8(Value.Data), C.Text);
    }
  }
  TVersionValue Root;
  // A path without any name stands for the root node, whose value is the binary fixed part.
  ASSERT_TRUE(QueryVersionValue(Block, "\\", Root));
  EXPECT_EQ(Root.Data.size(), FixedFileInfoSize);
  EXPECT_FALSE(Root.IsText);
}

TEST(VersionBlock, Utf16Decoding) {
  struct Case {
    std::string Bytes;
    const char* Text;
  };
  // The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four bytes in UTF-8. A half
  // without its partner becomes U+FFFD, and the character after it is still decoded.
  const Case Cases[] = {
      {std::string("A\0B\0\0\0C\0", 8), "AB"},                   // stops at the null character
      {std::string("A\0B", 3), "A"},                             // an odd last byte is dropped
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\x3D\xD8"
                   "A\0",
                   4),
       "\xEF\xBF\xBD"
       "A"},                                         // an unpaired high surrogate
      {std::string("\x00\xDE", 2), "\xEF\xBF\xBD"},  // a lone low surrogate
  };
  for (const Case& C : Cases) EXPECT_EQ(Utf16LEToUtf8(C.Bytes), C.Text);
}

TEST(VersionBlock, DamagedBlocksNeverReadOutside) {
  // Each byte of a good block set to a few values: the queries may find or miss,
  // but stay inside the block (the sanitizer build checks the reads).
  std::string Good = BuildVersionBlock(SampleData());
  // One path for each kind of value: the fixed part at the root, a binary list, and a text with
  // non-ASCII characters.
  const char* Paths[] = {"\\", "\\VarFileInfo\\Translation",
                         "\\StringFileInfo\\041904E3\\FileDescription"};
  for (size_t I = 0; I < Good.size(); ++I) {
    for (char Byte : {'\x00', '\x01', '\x7F', '\xFF'}) {
      std::string Block = Good;
      Block[I] = Byte;
      // A heap copy of exactly the block's length, so that any read past it is caught.
      std::vector<char> Copy(Block.begin(), Block.begin() + VersionBlockLength(Block));
      std::string_view Exact(Copy.data(), Copy.size());
      for (const char* Path : Paths) {
        TVersionValue Value;
        // A miss is a proper answer for a damaged block; only a value that was found has to lie
        // inside it.
        if (!QueryVersionValue(Exact, Path, Value)) continue;
        // Value.Data is a view into the queried bytes, not a copy, so its two ends can be compared
        // with those of the block.
        ASSERT_GE(Value.Data.data(), Exact.data());
        ASSERT_LE(Value.Data.data() + Value.Data.size(), Exact.data() + Exact.size());
        // The result is not used. Decoding reads the whole value, binary ones included, so that a
        // bad length or an unpaired surrogate at the end shows up as a stray read.
        Utf16LEToUtf8(Value.Data);
      }
    }
  }
}
