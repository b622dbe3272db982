/*
 * Lays out a Windows version block from the inside out: the string entries and the translation
 * become finished byte strings first, and each parent then takes them in as children.
 * BuildVersionNode alone writes node headers and places values and children on multiples of four
 * bytes. Numbers are written low byte first on any machine, and text passes through the UTF-8 to
 * UTF-16LE conversion.
 */
#include "versioninfo/VersionInfoBuilder.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr uint32_t FixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t FixedInfoStrucVersion = 0x00010000;
// Three 16-bit words: the length of the node, the length of its value and its type.
constexpr size_t NodeHeaderSize = 6;

void PutWord(std::string& ABytes, uint16_t AValue) {
  ABytes += static_cast<char>(AValue & 0xFF);
  ABytes += static_cast<char>(AValue >> 8);
}

void PutDWord(std::string& ABytes, uint32_t AValue) {
  PutWord(ABytes, static_cast<uint16_t>(AValue & 0xFFFF));
  PutWord(ABytes, static_cast<uint16_t>(AValue >> 16));
}

void PadTo4(std::string& ABytes) {
  while (ABytes.size() % 4 != 0) ABytes += '\0';
}

void PutVersion(std::string& ABytes, const TVersionNumbers& AVersion) {
  PutDWord(ABytes, static_cast<uint32_t>(AVersion.Major) << 16 | AVersion.Minor);
  PutDWord(ABytes, static_cast<uint32_t>(AVersion.Release) << 16 | AVersion.Build);
}

// These are the 13 double words (52 bytes) of VS_FIXEDFILEINFO. Readers find them by position, so
// the order must stay.
std::string FixedFileInfo(const TVersionInfoData& AData) {
  std::string Bytes;
  PutDWord(Bytes, FixedInfoSignature);
  PutDWord(Bytes, FixedInfoStrucVersion);
  PutVersion(Bytes, AData.FileVersion);
  PutVersion(Bytes, AData.ProductVersion);
  PutDWord(Bytes, 0x3F);  // dwFileFlagsMask: VS_FFI_FILEFLAGSMASK
  PutDWord(Bytes, 0);     // dwFileFlags
  PutDWord(Bytes, AData.FileOS);
  PutDWord(Bytes, AData.FileType);
  PutDWord(Bytes, 0);  // dwFileSubtype
  PutDWord(Bytes, 0);  // dwFileDateMS
  PutDWord(Bytes, 0);  // dwFileDateLS
  return Bytes;
}

// The closing null character is part of the value and counts in its length: "1.0" gives 8 bytes, 4
// characters.
std::string TextValue(const std::string& AText) {
  return Utf8ToUtf16LE(AText) + std::string(2, '\0');
}

std::string StringFileInfo(const TVersionInfoData& AData) {
  std::vector<std::string> Strings;
  for (const auto& [Key, Value] : AData.Strings)
    Strings.push_back(BuildVersionNode(Key, TextValue(Value), true, {}));
  char TableName[16];
  // The table is named by language and code page in hex, "041904E3" for the default values; eight
  // digits and the null fit well in the buffer.
  std::snprintf(TableName, sizeof TableName, "%04X%04X", AData.Language, AData.CodePage);
  std::string Table = BuildVersionNode(TableName, "", true, Strings);
  return BuildVersionNode("StringFileInfo", "", true, {Table});
}

std::string VarFileInfo(const TVersionInfoData& AData) {
  // The same pair as in the table's name, here as two binary words. Readers build the name from
  // it, so both must come from the same data.
  std::string Translation;
  PutWord(Translation, AData.Language);
  PutWord(Translation, AData.CodePage);
  return BuildVersionNode("VarFileInfo", "", true,
                          {BuildVersionNode("Translation", Translation, false, {})});
}

// The code point of the UTF-8 sequence at APos; APos moves past it. Bytes
// that do not form a sequence become U+FFFD.
uint32_t NextCodePoint(const std::string& AText, size_t& APos) {
  auto Byte = [&](size_t I) { return static_cast<uint8_t>(AText[I]); };
  uint8_t Lead = Byte(APos++);
  if (Lead < 0x80) return Lead;
  // A byte from 0x80 to 0xBF cannot begin a sequence and gets 0 here, which the next line turns
  // into U+FFFD.
  size_t Extra = Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : Lead >= 0xC0 ? 1 : 0;
  if (Extra == 0 || APos + Extra > AText.size()) return 0xFFFD;
  // Keeps the payload bits of the lead byte. For C3 A9 that is 3, and the loop makes 3 << 6 | 0x29
  // = 0xE9.
  uint32_t Code = Lead & (0x3F >> Extra);
  for (size_t I = 0; I < Extra; ++I, ++APos) {
    // APos stays on the byte that does not fit, so the next call reads it as a new beginning and
    // no valid character after a broken one is lost.
    if ((Byte(APos) & 0xC0) != 0x80) return 0xFFFD;
    Code = Code << 6 | (Byte(APos) & 0x3F);
  }
  return Code;
}

}  // namespace

std::string Utf8ToUtf16LE(const std::string& AText) {
  std::string Bytes;
  for (size_t Pos = 0; Pos < AText.size();) {
    uint32_t Code = NextCodePoint(AText, Pos);
    if (Code >= 0x10000) {
      // Example: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits
      // 0x200 give 0xDE00.
      Code -= 0x10000;
      PutWord(Bytes, static_cast<uint16_t>(0xD800 + (Code >> 10)));
      PutWord(Bytes, static_cast<uint16_t>(0xDC00 + (Code & 0x3FF)));
    } else {
      PutWord(Bytes, static_cast<uint16_t>(Code));
    }
  }
  return Bytes;
}

std::string BuildVersionNode(const std::string& AKey, const std::string& AValue, bool AText,
                             const std::vector<std::string>& AChildren) {
  // The header's room is taken at once, because padding is measured from the start of the node;
  // its words are filled in at the end, when the length is known.
  std::string Node(NodeHeaderSize, '\0');
  Node += Utf8ToUtf16LE(AKey) + std::string(2, '\0');
  PadTo4(Node);
  Node += AValue;
  for (const std::string& Child : AChildren) {
    // Padding goes before each child and not after the last, so it counts in the parent's length
    // but never in the child's.
    PadTo4(Node);
    Node += Child;
  }
  // The length field has 16 bits; without this check the cast below would silently cut a larger
  // size.
  if (Node.size() > 0xFFFF)
    throw std::length_error("Version node " + AKey + " exceeds 65535 bytes");
  std::string Header;
  PutWord(Header, static_cast<uint16_t>(Node.size()));
  PutWord(Header, static_cast<uint16_t>(AText ? AValue.size() / 2 : AValue.size()));
  PutWord(Header, AText ? 1 : 0);
  Node.replace(0, NodeHeaderSize, Header);
  return Node;
}

std::string BuildVersionBlock(const TVersionInfoData& AData) {
  return BuildVersionNode("VS_VERSION_INFO", FixedFileInfo(AData), false,
                          {StringFileInfo(AData), VarFileInfo(AData)});
}
