/*
 * Turns text into a single line, either by escaping control characters byte by byte or by folding
 * line breaks into blanks.
 */
#include "ShownText.h"

namespace {

// Takes an unsigned char: as negative values, UTF-8 bytes from 0x80 up would pass for controls.
bool IsControl(unsigned char C) { return C < 0x20 || C == 0x7F; }

void AppendEscape(std::string& AOut, unsigned char C) {
  static const char Hex[] = "0123456789abcdef";
  switch (C) {
    case '\r': AOut += "\\r"; break;
    case '\n': AOut += "\\n"; break;
    case '\t': AOut += "\\t"; break;
    default:
      AOut += "\\x";
      // High digit first: 0x1B gives '1', then 'b'.
      AOut += Hex[C >> 4];
      AOut += Hex[C & 0xF];
  }
}

}  // namespace

std::string EscapeControlChars(std::string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (char C : AText) {
    if (IsControl(static_cast<unsigned char>(C)))
      AppendEscape(Result, static_cast<unsigned char>(C));
    else
      Result += C;
  }
  return Result;
}

void WriteTerminalLine(std::ostream& AOut, std::string_view AText) {
  AOut << EscapeControlChars(AText) << std::endl;
}

std::string OneLine(std::string_view AText) {
  std::string Line;
  for (char Char : AText) {
    bool Break = Char == '\r' || Char == '\n';
    if (!Break)
      Line += Char;
    else if (!Line.empty() && Line.back() != ' ')
      Line += ' ';
  }
  return Line;
}
