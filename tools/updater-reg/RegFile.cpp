/*
 * Turns a registry key tree into the text and bytes of an export file. FormatRegFile converts what
 * FormatRegText builds, and that text comes from a recursive walk with one section per key and one
 * FormatRegValue call per value. The text stays UTF-8 until this last conversion; only strings
 * written as hex data become UTF-16 bytes earlier.
 */
#include "RegFile.h"

#include <cstdio>

#include "Utf16.h"
#include "platform/SysExceptions.h"

namespace {
// Lines of hex data are wrapped as regedit wraps them: a backslash once the line with
// its last comma reaches 77 columns, the next line indented by two blanks.
constexpr size_t HexLineWidth = 77;

std::string Quote(const std::string& AText) {
  std::string Out = "\"";
  for (char C : AText) {
    if (C == '\\' || C == '"') Out += '\\';
    Out += C;
  }
  return Out + "\"";
}

// A string that a quoted one-line text cannot hold goes out as UTF-16 bytes.
bool NeedsHex(const std::string& AText) {
  // The explicit length 3 keeps the zero in the set; without it the literal would end there and
  // only CR and LF would be found.
  return AText.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string HexData(std::string ALine, const std::vector<uint8_t>& ABytes) {
  std::string Out;
  char Pair[3];
  for (size_t I = 0; I < ABytes.size(); ++I) {
    std::snprintf(Pair, sizeof Pair, "%02x", ABytes[I]);
    ALine += Pair;
    // Leaving before the comma keeps the list from ending in one, and also from wrapping after its
    // last byte.
    if (I + 1 == ABytes.size()) break;
    ALine += ',';
    // A continued line holds 25 bytes: two blanks and 25 times three characters make 77. The first
    // line also counts the value name, so it wraps after fewer.
    if (ALine.size() >= HexLineWidth) {
      Out += ALine + "\\\r\n";
      ALine = "  ";
    }
  }
  return Out + ALine;
}

std::vector<uint8_t> TerminatedUtf16(const std::string& AText) {
  std::vector<uint8_t> Bytes = Utf8ToUtf16Le(AText);
  Bytes.insert(Bytes.end(), {0, 0});
  return Bytes;
}

void AppendSection(std::string& AOut, const std::string& AName, const TRegTree& ATree) {
  AOut += "[" + AName + "]\r\n";
  for (const auto& [Name, Value] : ATree.Values) AOut += FormatRegValue(Name, Value) + "\r\n";
  AOut += "\r\n";
  // A key without values still gets its own section, so an import creates it too.
  for (const TRegTree& SubKey : ATree.SubKeys)
    AppendSection(AOut, AName + "\\" + SubKey.Name, SubKey);
}
}  // namespace

std::optional<TRegHive> ParseHiveName(const std::string& AName) {
  std::string Folded = FoldRegName(AName);
  if (Folded == "hkcu" || Folded == "hkey_current_user") return TRegHive::CurrentUser;
  if (Folded == "hklm" || Folded == "hkey_local_machine") return TRegHive::LocalMachine;
  return std::nullopt;
}

std::string FormatRegValue(const std::string& AName, const TRegValue& AValue) {
  std::string Line = (AName.empty() ? "@" : Quote(AName)) + "=";
  try {
    switch (AValue.Type) {
      case TRegDataType::rdString:
        if (!NeedsHex(AValue.Text)) return Line + Quote(AValue.Text);
        return HexData(Line + "hex(1):", TerminatedUtf16(AValue.Text));
      case TRegDataType::rdExpandString:
        return HexData(Line + "hex(2):", TerminatedUtf16(AValue.Text));
      case TRegDataType::rdBinary:
        return HexData(Line + "hex:", AValue.Binary);
      case TRegDataType::rdInteger: {
        char Digits[9];
        std::snprintf(Digits, sizeof Digits, "%08x", AValue.Integer);
        return Line + "dword:" + Digits;
      }
      case TRegDataType::rdUnknown:
        break;
    }
  } catch (const EConvertError& E) {
    // The conversion error does not know which value it came from, so the name is added here.
    throw EConvertError("The value '" + AName + "' cannot be exported: " + E.Message());
  }
  // Any other type as its bytes: hex(0):, hex(7):, hex(b):, ...
  char Kind[16];
  // The longest result, eight hex digits, takes 14 characters and the terminator, which fits 16.
  std::snprintf(Kind, sizeof Kind, "hex(%x):", AValue.OtherType);
  return HexData(Line + Kind, AValue.Binary);
}

std::string FormatRegText(TRegHive AHive, const std::string& APath, const TRegTree& ATree) {
  std::string Out = std::string(RegFileHeader) + "\r\n\r\n";
  std::string Top = RegHiveName(AHive);
  if (!APath.empty()) Top += "\\" + APath;
  AppendSection(Out, Top, ATree);
  return Out;
}

std::string FormatRegFile(TRegHive AHive, const std::string& APath, const TRegTree& ATree) {
  std::string Text = FormatRegText(AHive, APath, ATree);
  std::vector<uint8_t> Utf16;
  try {
    Utf16 = Utf8ToUtf16Le(Text);
  } catch (const EConvertError& E) {
    throw EConvertError("A key or value name cannot be exported: " + E.Message());
  }
  // Built from a range, the string keeps the zero bytes that UTF-16 has in every ASCII character.
  return "\xFF\xFE" + std::string(Utf16.begin(), Utf16.end());
}
