/*
 * Keeps each header as one whole line and splits it at the separator again on every lookup, so
 * adding a line checks nothing.
 */
#include "server/HTTPHeaders.h"

#include "common/NSysUtils.h"

void TfxHttpHeaders::AddPair(const std::string& AName, const std::string& AValue) {
  FLines.push_back(AName + FSeparator + AValue);
}

std::string TfxHttpHeaders::Name(int AIndex) const {
  const std::string& Line = FLines[AIndex];
  size_t Pos = Line.find(FSeparator);
  return Pos == std::string::npos ? "" : Trim(Line.substr(0, Pos));
}

std::string TfxHttpHeaders::Value(int AIndex) const {
  const std::string& Line = FLines[AIndex];
  size_t Pos = Line.find(FSeparator);
  return Pos == std::string::npos ? "" : Trim(Line.substr(Pos + 1));
}

int TfxHttpHeaders::IndexOfName(const std::string& AName) const {
  for (int I = 0; I < Count(); ++I)
    if (SameText(Name(I), AName)) return I;
  return -1;
}

std::string TfxHttpHeaders::Values(const std::string& AName) const {
  int Index = IndexOfName(AName);
  // An absent name and a present one with an empty value both give ""; IndexOfName tells them
  // apart.
  return Index < 0 ? "" : Value(Index);
}

TfxHttpHeaders TfxHttpHeaders::FromText(const std::string& AText, char ASeparator) {
  TfxHttpHeaders Result(ASeparator);
  size_t Start = 0;
  while (Start < AText.size()) {
    size_t End = AText.find('\n', Start);
    // An unended last line runs to the text's end: in "A:1\r\nB:2" End becomes 8, then Start 9
    // ends the loop.
    if (End == std::string::npos) End = AText.size();
    std::string Line = AText.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty()) Result.Add(Line);
    Start = End + 1;
  }
  return Result;
}
