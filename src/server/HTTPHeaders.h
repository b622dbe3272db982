// TfxHttpHeaders, a list of header lines of a name, a separator and a value ("=" for the
// custom headers that callers fill, ":" for the headers of a response), looked up by
// name without regard to case. A plain value owned by its user; one thread at a time.
#pragma once

#include <string>
#include <vector>

class TfxHttpHeaders {
 public:
  explicit TfxHttpHeaders(char ASeparator = '=') : FSeparator(ASeparator) {}

  char Separator() const { return FSeparator; }
  void Clear() { FLines.clear(); }
  void Add(const std::string& ALine) { FLines.push_back(ALine); }
  // Adds the line name, separator, value.
  void AddPair(const std::string& AName, const std::string& AValue);
  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& operator[](int AIndex) const { return FLines[AIndex]; }
  const std::vector<std::string>& Lines() const { return FLines; }

  // The part of a line before its first separator (trimmed); "" without one.
  std::string Name(int AIndex) const;
  // The part after the first separator (trimmed); "" without one.
  std::string Value(int AIndex) const;
  // The index of the first line with that name (case ignored), -1 when none.
  int IndexOfName(const std::string& AName) const;
  // The value of the first line with that name; "" when none.
  std::string Values(const std::string& AName) const;

  // Lines of a header block as text: CR LF or LF line ends; empty lines are left out.
  static TfxHttpHeaders FromText(const std::string& AText, char ASeparator);

 private:
  char FSeparator;
  std::vector<std::string> FLines;
};
