/*
 * Walks a version block without copying it: nodes and values are views into the caller's buffer,
 * so they must not outlive it. ReadNode does the bounds checks for a node and works out where its
 * value and children start; FindChild steps through siblings with it, and QueryVersionValue
 * descends one path component at a time. The other functions decode the bytes that a query found.
 */
#include "VersionBlock.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace {

constexpr size_t NodeHeaderSize = 6;  // wLength, wValueLength, wType
constexpr uint16_t TextNodeType = 1;

// Going through uint8_t keeps bytes of 0x80 and above from being sign-extended. The caller must
// have checked that AOffset + 1 lies inside AData.
uint16_t Word(std::string_view AData, size_t AOffset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(AData[AOffset]) |
                               static_cast<uint8_t>(AData[AOffset + 1]) << 8);
}

uint32_t DWord(std::string_view AData, size_t AOffset) {
  return Word(AData, AOffset) | static_cast<uint32_t>(Word(AData, AOffset + 2)) << 16;
}

// Offsets count from the start of the block, not of the node: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t AOffset) { return (AOffset + 3) & ~static_cast<size_t>(3); }

// Where one node's parts lie inside the block.
struct TNode {
  size_t End = 0;        // one past the node's last byte (not counting padding after it)
  std::string_view Key;  // UTF-16LE, without the null character
  size_t ValueStart = 0;
  size_t ValueLength = 0;  // in bytes, cut at the node's end
  bool IsText = false;
  // May lie past End when the node has no children; ReadNode then refuses that start.
  size_t ChildrenStart = 0;
};

// The node at AStart, which must end by ALimit; nothing when it does not fit.
std::optional<TNode> ReadNode(std::string_view ABlock, size_t AStart, size_t ALimit) {
  // The order matters: with AStart past ALimit the unsigned subtraction would wrap to a huge size.
  if (AStart > ALimit || ALimit - AStart < NodeHeaderSize) return std::nullopt;
  uint16_t Length = Word(ABlock, AStart);
  // Refusing lengths below the header size also makes FindChild end, since each child then moves
  // it at least 6 bytes on.
  if (Length < NodeHeaderSize || Length > ALimit - AStart) return std::nullopt;
  TNode Node;
  Node.End = AStart + Length;
  Node.IsText = Word(ABlock, AStart + 4) == TextNodeType;
  size_t KeyEnd = AStart + NodeHeaderSize;
  while (KeyEnd + 2 <= Node.End && Word(ABlock, KeyEnd) != 0) KeyEnd += 2;
  if (KeyEnd + 2 > Node.End) return std::nullopt;  // the key has no null character
  Node.Key = ABlock.substr(AStart + NodeHeaderSize, KeyEnd - AStart - NodeHeaderSize);
  // A node without a value may end right after its key, before the padding. Holding the start at
  // End keeps the subtraction below from wrapping.
  Node.ValueStart = std::min(Align4(KeyEnd + 2), Node.End);
  // Text value lengths count UTF-16 characters, other values bytes.
  size_t ValueLength = Word(ABlock, AStart + 2) * (Node.IsText ? 2u : 1u);
  Node.ValueLength = std::min(ValueLength, Node.End - Node.ValueStart);
  Node.ChildrenStart = Align4(Node.ValueStart + Node.ValueLength);
  return Node;
}

// Folds ASCII letters only; other characters must match byte for byte in UTF-8.
bool SameKey(std::string_view AKey, std::string_view AName) {
  std::string Key = Utf16LEToUtf8(AKey);
  if (Key.size() != AName.size()) return false;
  for (size_t I = 0; I < Key.size(); ++I) {
    auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; };
    if (Lower(Key[I]) != Lower(AName[I])) return false;
  }
  return true;
}

// The child of AParent whose key is AName.
std::optional<TNode> FindChild(std::string_view ABlock, const TNode& AParent,
                               std::string_view AName) {
  size_t Pos = AParent.ChildrenStart;
  // The first match wins, and the walk ends at the first node that does not fit, so siblings after
  // a malformed one are not found.
  while (std::optional<TNode> Child = ReadNode(ABlock, Pos, AParent.End)) {
    if (SameKey(Child->Key, AName)) return Child;
    Pos = Align4(Child->End);
  }
  return std::nullopt;
}

// Empty components are dropped: "\VarFileInfo\Translation" gives two parts and "\" gives none,
// which leaves a query at the root.
std::vector<std::string_view> SplitPath(std::string_view APath) {
  std::vector<std::string_view> Parts;
  size_t Pos = 0;
  while (Pos <= APath.size()) {
    size_t Next = APath.find('\\', Pos);
    if (Next == std::string_view::npos) Next = APath.size();
    if (Next > Pos) Parts.push_back(APath.substr(Pos, Next - Pos));
    Pos = Next + 1;
  }
  return Parts;
}

// For example, U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29
// into the next.
void AppendUtf8(std::string& AText, uint32_t ACode) {
  if (ACode < 0x80) {
    AText += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AText += static_cast<char>(0xC0 | ACode >> 6);
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AText += static_cast<char>(0xE0 | ACode >> 12);
    AText += static_cast<char>(0x80 | (ACode >> 6 & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AText += static_cast<char>(0xF0 | ACode >> 18);
    AText += static_cast<char>(0x80 | (ACode >> 12 & 0x3F));
    AText += static_cast<char>(0x80 | (ACode >> 6 & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

bool IsHighSurrogate(uint32_t AUnit) { return AUnit >= 0xD800 && AUnit < 0xDC00; }
bool IsLowSurrogate(uint32_t AUnit) { return AUnit >= 0xDC00 && AUnit < 0xE000; }

}  // namespace

size_t VersionBlockLength(std::string_view ABytes) {
  if (ABytes.size() < NodeHeaderSize) return 0;
  size_t Length = Word(ABytes, 0);
  return Length >= NodeHeaderSize && Length <= ABytes.size() ? Length : 0;
}

// AValue is written only on success.
bool QueryVersionValue(std::string_view ABlock, std::string_view APath, TVersionValue& AValue) {
  std::optional<TNode> Node = ReadNode(ABlock, 0, ABlock.size());
  for (std::string_view Name : SplitPath(APath)) {
    if (!Node) return false;
    Node = FindChild(ABlock, *Node, Name);
  }
  if (!Node) return false;
  AValue.Data = ABlock.substr(Node->ValueStart, Node->ValueLength);
  AValue.IsText = Node->IsText;
  return true;
}

bool DecodeFixedFileInfo(std::string_view AData, VS_FIXEDFILEINFO& AInfo) {
  if (AData.size() < FixedFileInfoSize || DWord(AData, 0) != VS_FFI_SIGNATURE) return false;
  uint32_t* Fields[] = {
      &AInfo.dwSignature,     &AInfo.dwStrucVersion,     &AInfo.dwFileVersionMS,
      &AInfo.dwFileVersionLS, &AInfo.dwProductVersionMS, &AInfo.dwProductVersionLS,
      &AInfo.dwFileFlagsMask, &AInfo.dwFileFlags,        &AInfo.dwFileOS,
      &AInfo.dwFileType,      &AInfo.dwFileSubtype,      &AInfo.dwFileDateMS,
      &AInfo.dwFileDateLS};
  for (size_t I = 0; I < std::size(Fields); ++I) *Fields[I] = DWord(AData, I * 4);
  return true;
}

std::string Utf16LEToUtf8(std::string_view AData) {
  std::string Text;
  for (size_t I = 0; I + 2 <= AData.size(); I += 2) {
    uint32_t Unit = Word(AData, I);
    if (Unit == 0) break;
    if (IsHighSurrogate(Unit) && I + 4 <= AData.size() && IsLowSurrogate(Word(AData, I + 2))) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step below skips the
      // low half.
      Unit = 0x10000 + ((Unit - 0xD800) << 10) + (Word(AData, I + 2) - 0xDC00);
      I += 2;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      // Only this unit is replaced; the one after it is decoded on its own.
      Unit = 0xFFFD;
    }
    AppendUtf8(Text, Unit);
  }
  return Text;
}
