/*
 * Turns the bytes of a settings file into UTF-8 text, cuts the text into lines and sorts these
 * into named sections kept in file order. Loading runs from LoadTextFile through DecodeTextBytes
 * to SetText, which hands each trimmed line to AddLine along with the section now open. Lookups
 * scan sections and lines from the top, which is why the first match counts. SplitNameValue is the
 * one place that decides where a name ends, for loading, reading and writing alike.
 */
#include "IniFiles.h"

#include "common/NSysUtils.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/SysExceptions.h"

namespace {

bool StartsWith(const std::string& AText, const char* APrefix) { return AText.rfind(APrefix, 0) == 0; }

// The length test comes first because front and back need a non-empty string, and AddLine cuts two
// characters off. "[]" passes and opens a section with an empty name.
bool IsSectionHeader(const std::string& ALine) {
  return ALine.size() >= 2 && ALine.front() == '[' && ALine.back() == ']';
}

// The line as a section keeps it: blanks around the first "=" removed.
std::string NormaliseLine(const std::string& ALine) {
  // Only the first "=" divides: "Host = a = b" becomes "Host=a = b". A line without one is
  // returned unchanged.
  std::string Name, Value;
  if (!SplitNameValue(ALine, Name, Value)) return ALine;
  return Trim(Name) + "=" + Trim(Value);
}

}  // namespace

std::string DecodeTextBytes(const std::string& ABytes) {
  // The marks are tested before the UTF-8 check: this one is itself well-formed UTF-8 and would
  // otherwise stay in front of the first line's text.
  if (StartsWith(ABytes, "\xEF\xBB\xBF")) return ABytes.substr(3);
  if (StartsWith(ABytes, "\xFF\xFE")) return CharsetToUtf8(ABytes.substr(2), "UTF-16LE");
  if (StartsWith(ABytes, "\xFE\xFF")) return CharsetToUtf8(ABytes.substr(2), "UTF-16BE");
  // Plain ASCII text passes here too, so CP1251 is used only for bytes that cannot be UTF-8.
  if (IsValidUtf8(ABytes)) return ABytes;
  return CharsetToUtf8(ABytes, "CP1251");
}

std::string LoadTextFile(const std::string& AFileName) {
  std::string Bytes;
  switch (FileSystem().ReadRegularFile(AFileName, MaxTextFileSize, Bytes)) {
    case TFileRead::Done:
      return DecodeTextBytes(Bytes);
    case TFileRead::NotRegular:
      throw EFOpenError("Файл параметров \"" + AFileName +
                        "\" не является обычным файлом (папка, канал или устройство)");
    case TFileRead::TooLarge:
      throw EFOpenError("Файл параметров \"" + AFileName + "\" больше " +
                        SizeText(MaxTextFileSize));
    // Leaves the switch for the throw below, which adds the system's reason.
    case TFileRead::Failed:
      break;
  }
  throw EFOpenError("Cannot open file \"" + AFileName + "\". " + SysErrorMessage(GetLastOSError()));
}

std::vector<std::string> SplitTextLines(const std::string& AText) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < AText.size()) {
    size_t End = AText.find_first_of("\r\n", Start);
    if (End == std::string::npos) End = AText.size();
    Lines.push_back(AText.substr(Start, End - Start));
    // Steps over the LF of a CR LF pair so that it does not count as a second line end: in
    // "a\r\nb" End moves from 1 to 2 and the next line starts at 3. Two LFs in a row do give an
    // empty line.
    if (End < AText.size() && AText[End] == '\r' && End + 1 < AText.size() && AText[End + 1] == '\n') ++End;
    Start = End + 1;
  }
  return Lines;
}

// Without "=" both outputs keep their former content, so callers must test the result first. "=x"
// succeeds with an empty name. ALine is read again after AName is set, so the two must not be the
// same string.
bool SplitNameValue(const std::string& ALine, std::string& AName, std::string& AValue) {
  size_t Pos = ALine.find('=');
  if (Pos == std::string::npos) return false;
  AName = ALine.substr(0, Pos);
  AValue = ALine.substr(Pos + 1);
  return true;
}

TMemIniFile::TMemIniFile(const std::string& AFileName) : FFileName(AFileName) {
  // A folder of that name is refused by LoadTextFile, not taken for no file.
  if (FileSystem().FileExists(AFileName) || FileSystem().DirectoryExists(AFileName))
    SetText(LoadTextFile(AFileName));
}

void TMemIniFile::SetText(const std::string& AText) {
  FSections.clear();
  // The open section is carried from line to line by this pointer, which AddLine moves at each
  // header.
  TSection* Current = nullptr;
  for (const std::string& Raw : SplitTextLines(AText)) AddLine(Current, Trim(Raw));
}

void TMemIniFile::AddLine(TSection*& ACurrent, const std::string& ALine) {
  // A ";" counts only at the start of the line; in "Port=211 ; main" it remains part of the value.
  if (ALine.empty() || ALine.front() == ';') return;
  if (IsSectionHeader(ALine)) {
    std::string Name = Trim(ALine.substr(1, ALine.size() - 2));
    ACurrent = FindSection(Name);
    // Growing the vector may move the sections, so older pointers into it become invalid; ACurrent
    // is set to the new element at once and stays usable.
    if (!ACurrent) ACurrent = &FSections.emplace_back(TSection{Name, {}});
    return;
  }
  // Lines before the first section belong to none and are dropped.
  if (ACurrent) ACurrent->Lines.push_back(NormaliseLine(ALine));
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& AName) {
  for (TSection& Section : FSections)
    if (SameText(Section.Name, AName)) return &Section;
  return nullptr;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& AName) const {
  // Casting const away is harmless here, as the other overload only reads.
  return const_cast<TMemIniFile*>(this)->FindSection(AName);
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> Names;
  for (const TSection& Section : FSections) Names.push_back(Section.Name);
  return Names;
}

bool TMemIniFile::SectionExists(const std::string& ASection) const { return FindSection(ASection) != nullptr; }

std::vector<std::string> TMemIniFile::ReadSection(const std::string& ASection) const {
  std::vector<std::string> Names;
  std::string Name, Value;
  // Lines without "=" are passed over, and a name that occurs twice is listed twice.
  if (const TSection* Section = FindSection(ASection))
    for (const std::string& Line : Section->Lines)
      if (SplitNameValue(Line, Name, Value)) Names.push_back(Name);
  return Names;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(const std::string& ASection) const {
  const TSection* Section = FindSection(ASection);
  // The caller gets a copy; an absent section looks the same as an empty one.
  return Section ? Section->Lines : std::vector<std::string>{};
}

bool TMemIniFile::ValueExists(const std::string& ASection, const std::string& AName) const {
  for (const std::string& Name : ReadSection(ASection))
    if (SameText(Name, AName)) return true;
  return false;
}

std::string TMemIniFile::ReadString(const std::string& ASection, const std::string& AName,
                                    const std::string& ADefault) const {
  std::string Name, Value;
  // The default is for an absent section or name only: a line "Host=" gives an empty string.
  if (const TSection* Section = FindSection(ASection))
    for (const std::string& Line : Section->Lines)
      if (SplitNameValue(Line, Name, Value) && SameText(Name, AName)) return Value;
  return ADefault;
}

void TMemIniFile::WriteString(const std::string& ASection, const std::string& AName, const std::string& AValue) {
  TSection* Section = FindSection(ASection);
  if (!Section) Section = &FSections.emplace_back(TSection{ASection, {}});
  std::string Name, Value;
  for (std::string& Line : Section->Lines)
    if (SplitNameValue(Line, Name, Value) && SameText(Name, AName)) {
      // Name comes from the stored line, so the file's spelling of it is kept: writing "port" over
      // "Port=1" gives "Port=" and the new value.
      Line = Name + "=" + AValue;
      return;
    }
  // Name and value are stored as given, without the trimming that lines read by SetText receive.
  Section->Lines.push_back(AName + "=" + AValue);
}
