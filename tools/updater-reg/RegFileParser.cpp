#include "RegFileParser.h"

#include <cctype>
#include <optional>

#include "Utf16.h"
#include "platform/Charset.h"

namespace {
// One logical line: a physical line, with the lines that a trailing backslash
// continues appended to it.
struct TLine {
  std::string Text;
  int Number;
};

std::string TrimRight(std::string AText) {
  while (!AText.empty() && std::isspace(static_cast<unsigned char>(AText.back()))) AText.pop_back();
  return AText;
}

std::string TrimLeft(const std::string& AText) {
  size_t Start = 0;
  while (Start < AText.size() && std::isspace(static_cast<unsigned char>(AText[Start]))) ++Start;
  return AText.substr(Start);
}

// The file's text as UTF-8, and the ANSI code page that the strings of its hex data
// are in: empty for "Windows Registry Editor Version 5.00" files (UTF-16LE, as regedit
// writes them), the code page for REGEDIT4 files.
struct TFileText {
  std::string Text;
  std::string Ansi;
};

// UTF-16LE with its byte-order mark (regedit) becomes UTF-8; a UTF-8 mark is dropped;
// a REGEDIT4 file is converted from the ANSI code page.
TFileText DecodeText(const std::string& AText) {
  if (AText.size() >= 2 && AText[0] == '\xFF' && AText[1] == '\xFE') {
    try {
      return {Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(AText.data()) + 2, AText.size() - 2),
              ""};
    } catch (const EConvertError& E) {
      throw ERegFileError(1, E.Message());
    }
  }
  if (AText.compare(0, 3, "\xEF\xBB\xBF") == 0) return {AText.substr(3), ""};
  const std::string Header4 = RegFileHeader4;
  if (AText.compare(0, Header4.size(), Header4) == 0) {
    std::string Ansi = LocaleCharset();
    return {CharsetToUtf8(AText, Ansi), Ansi};
  }
  return {AText, ""};
}

std::vector<TLine> SplitLines(const std::string& AText) {
  std::vector<TLine> Lines;
  bool Continues = false;
  int Number = 0;
  size_t Start = 0;
  while (Start < AText.size()) {
    size_t End = AText.find('\n', Start);
    if (End == std::string::npos) End = AText.size();
    std::string Text = TrimRight(AText.substr(Start, End - Start));
    Start = End + 1;
    ++Number;
    if (Continues)
      Lines.back().Text += TrimLeft(Text);
    else
      Lines.push_back({TrimLeft(Text), Number});
    std::string& Last = Lines.back().Text;
    Continues = !Last.empty() && Last.back() == '\\' && Last.front() != '[' && Last.front() != ';';
    if (Continues) Last.pop_back();
  }
  return Lines;
}

// Reads a quoted text at APos (on the opening quote) and moves APos past it.
std::string ParseQuoted(const TLine& ALine, size_t& APos) {
  std::string Out;
  for (++APos; APos < ALine.Text.size(); ++APos) {
    char C = ALine.Text[APos];
    if (C == '"') {
      ++APos;
      return Out;
    }
    if (C == '\\') {
      // \\ and \" as every regedit writes them; \n and \r as Wine's regedit writes
      // the line breaks of a string.
      C = ++APos < ALine.Text.size() ? ALine.Text[APos] : '\0';
      if (C == 'n' || C == 'r')
        C = C == 'n' ? '\n' : '\r';
      else if (C != '\\' && C != '"')
        throw ERegFileError(ALine.Number,
                            "only \\\\, \\\", \\n and \\r may follow a backslash in a quoted text");
    }
    Out += C;
  }
  throw ERegFileError(ALine.Number, "a quoted text is not closed");
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return (C >= 'a' && C <= 'f') ? C - 'a' + 10 : -1;
}

// A hexadecimal number of 1 to AMaxDigits digits making up the whole text.
std::optional<uint32_t> ParseHexNumber(const std::string& AText, size_t AMaxDigits) {
  if (AText.empty() || AText.size() > AMaxDigits) return std::nullopt;
  uint32_t Value = 0;
  for (char C : AText) {
    if (HexDigit(C) < 0) return std::nullopt;
    Value = Value * 16 + static_cast<uint32_t>(HexDigit(C));
  }
  return Value;
}

// "01,ff,3" → bytes; blanks around the bytes are allowed, an empty list is no bytes.
std::vector<uint8_t> ParseHexBytes(const TLine& ALine, const std::string& AList) {
  std::vector<uint8_t> Bytes;
  if (TrimLeft(AList).empty()) return Bytes;
  size_t Start = 0;
  while (true) {
    size_t Comma = AList.find(',', Start);
    std::string Item = TrimRight(
        TrimLeft(AList.substr(Start, Comma == std::string::npos ? Comma : Comma - Start)));
    auto Byte = ParseHexNumber(Item, 2);
    if (!Byte) throw ERegFileError(ALine.Number, "'" + Item + "' is not a hexadecimal byte");
    Bytes.push_back(static_cast<uint8_t>(*Byte));
    if (Comma == std::string::npos) return Bytes;
    Start = Comma + 1;
  }
}

// The string of a value's hex data, with or without its terminating zero: UTF-16LE
// bytes, or in a REGEDIT4 file (AAnsi not empty) bytes of the ANSI code page.
std::string StringOfBytes(const TLine& ALine, std::vector<uint8_t> ABytes, const std::string& AAnsi) {
  if (!AAnsi.empty()) {
    if (!ABytes.empty() && ABytes.back() == 0) ABytes.pop_back();
    return CharsetToUtf8(std::string(ABytes.begin(), ABytes.end()), AAnsi);
  }
  if (ABytes.size() >= 2 && ABytes[ABytes.size() - 1] == 0 && ABytes[ABytes.size() - 2] == 0)
    ABytes.resize(ABytes.size() - 2);
  try {
    return Utf16LeToUtf8(ABytes.data(), ABytes.size());
  } catch (const EConvertError& E) {
    throw ERegFileError(ALine.Number, E.Message());
  }
}

// The registry holds a multi-string as UTF-16LE; a REGEDIT4 file writes its strings
// and their zeros in the ANSI code page.
// Bytes that do not convert make the line malformed, as for a single string.
std::vector<uint8_t> MultiStringBytes(const TLine& ALine, std::vector<uint8_t> ABytes, const std::string& AAnsi) {
  if (AAnsi.empty()) return ABytes;
  try {
    return Utf8ToUtf16Le(CharsetToUtf8(std::string(ABytes.begin(), ABytes.end()), AAnsi));
  } catch (const EConvertError& E) {
    throw ERegFileError(ALine.Number, E.Message());
  }
}

TRegValue ParseHexValue(const TLine& ALine, const std::string& AData, const std::string& AAnsi) {
  size_t Colon = AData.find(':');
  std::string Kind = FoldRegName(AData.substr(0, Colon));
  std::vector<uint8_t> Bytes = ParseHexBytes(ALine, AData.substr(Colon + 1));
  std::optional<uint32_t> Type = 3;
  if (Kind != "hex") {
    if (Kind.size() < 6 || Kind.compare(0, 4, "hex(") != 0 || Kind.back() != ')')
      throw ERegFileError(ALine.Number, "unknown kind of data '" + Kind + "'");
    Type = ParseHexNumber(Kind.substr(4, Kind.size() - 5), 8);
    if (!Type) throw ERegFileError(ALine.Number, "unsupported value type '" + Kind + "'");
  }
  switch (*Type) {
    case 1:
      return TRegValue::String(StringOfBytes(ALine, Bytes, AAnsi));
    case 2:
      return TRegValue::ExpandString(StringOfBytes(ALine, Bytes, AAnsi));
    case 3:
      return TRegValue::Bytes(Bytes);
    case 4:
      if (Bytes.size() != 4) throw ERegFileError(ALine.Number, "a DWORD needs exactly 4 bytes");
      return TRegValue::Dword(Bytes[0] | Bytes[1] << 8 | Bytes[2] << 16 |
                              static_cast<uint32_t>(Bytes[3]) << 24);
    case 7:
      return TRegValue::Other(7, MultiStringBytes(ALine, Bytes, AAnsi));
    default:
      return TRegValue::Other(*Type, Bytes);
  }
}

// The data after "=": "-", a quoted text, dword:..., hex:... or hex(N):...
std::optional<TRegValue> ParseData(const TLine& ALine, size_t APos, const std::string& AAnsi) {
  std::string Data = TrimLeft(ALine.Text.substr(APos));
  if (Data == "-") return std::nullopt;
  if (!Data.empty() && Data[0] == '"') {
    size_t Pos = APos + (ALine.Text.size() - APos - Data.size());
    std::string Text = ParseQuoted(ALine, Pos);
    if (Pos != ALine.Text.size()) throw ERegFileError(ALine.Number, "text after the closing quote");
    return TRegValue::String(Text);
  }
  if (FoldRegName(Data.substr(0, 6)) == "dword:") {
    auto Number = ParseHexNumber(Data.substr(6), 8);
    if (!Number)
      throw ERegFileError(ALine.Number,
                          "'" + Data.substr(6) + "' is not a DWORD of 1 to 8 hex digits");
    return TRegValue::Dword(*Number);
  }
  if (FoldRegName(Data.substr(0, 3)) == "hex" && Data.find(':') != std::string::npos)
    return ParseHexValue(ALine, Data, AAnsi);
  throw ERegFileError(ALine.Number, "the data is none of \"text\", dword:, hex:, hex(n): or -");
}

TRegFileValue ParseValueLine(const TLine& ALine, const std::string& AAnsi) {
  TRegFileValue Value;
  Value.Line = ALine.Number;
  size_t Pos = 0;
  if (ALine.Text[0] == '@')
    Pos = 1;
  else if (ALine.Text[0] == '"')
    Value.Name = ParseQuoted(ALine, Pos);
  else
    throw ERegFileError(ALine.Number, "expected a section [...], a value \"name\"=... or @=...");
  while (Pos < ALine.Text.size() && std::isspace(static_cast<unsigned char>(ALine.Text[Pos])))
    ++Pos;
  if (Pos >= ALine.Text.size() || ALine.Text[Pos] != '=')
    throw ERegFileError(ALine.Number, "'=' is missing");
  Value.Value = ParseData(ALine, Pos + 1, AAnsi);
  return Value;
}

TRegFileSection ParseSectionLine(const TLine& ALine) {
  if (ALine.Text.back() != ']')
    throw ERegFileError(ALine.Number, "the section name is not closed by ']'");
  TRegFileSection Section;
  Section.Line = ALine.Number;
  std::string Name = ALine.Text.substr(1, ALine.Text.size() - 2);
  Section.Delete = !Name.empty() && Name[0] == '-';
  if (Section.Delete) Name.erase(0, 1);
  size_t Slash = Name.find('\\');
  auto Hive = ParseHiveName(Name.substr(0, Slash));
  if (!Hive) throw ERegFileError(ALine.Number, "unknown hive '" + Name.substr(0, Slash) + "'");
  Section.Hive = *Hive;
  std::vector<std::string> Names =
      SplitKeyPath(Slash == std::string::npos ? "" : Name.substr(Slash));
  for (const std::string& Part : Names) Section.Path += (Section.Path.empty() ? "" : "\\") + Part;
  if (Section.Delete && Names.empty())
    throw ERegFileError(ALine.Number, "the top of a hive cannot be deleted");
  return Section;
}
}  // namespace

std::vector<TRegFileSection> ParseRegFile(const std::string& AText) {
  TFileText File = DecodeText(AText);
  std::vector<TLine> Lines = SplitLines(File.Text);
  if (Lines.empty() || Lines[0].Text != (File.Ansi.empty() ? RegFileHeader : RegFileHeader4))
    throw ERegFileError(1, std::string("the file does not begin with \"") + RegFileHeader +
                               "\" or \"" + RegFileHeader4 + "\"");
  std::vector<TRegFileSection> Sections;
  for (size_t I = 1; I < Lines.size(); ++I) {
    const TLine& Line = Lines[I];
    if (Line.Text.empty() || Line.Text[0] == ';') continue;
    if (Line.Text[0] == '[') {
      Sections.push_back(ParseSectionLine(Line));
      continue;
    }
    if (Sections.empty()) throw ERegFileError(Line.Number, "a value before the first section");
    if (Sections.back().Delete)
      throw ERegFileError(Line.Number, "a value in a section that deletes its key");
    Sections.back().Values.push_back(ParseValueLine(Line, File.Ansi));
  }
  return Sections;
}
