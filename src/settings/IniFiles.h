// TMemIniFile: an ini file held in memory (sections of name=value lines), read from a
// file or from text, changed in memory and never written back. Also the decoding of
// a text file's bytes. An object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The text of a file's bytes in UTF-8: a byte-order mark selects UTF-8, UTF-16LE or
// UTF-16BE (the mark is dropped); text without one is taken as UTF-8 when it is
// well-formed UTF-8, otherwise as CP1251, the ANSI code page of the Russian Windows
// on which such files are written.
std::string DecodeTextBytes(const std::string& ABytes);

// The largest settings file that is read: the client's are a few kilobytes.
inline constexpr uint64_t MaxTextFileSize = 16 * 1024 * 1024;

// The decoded text of a settings file. Raises EFOpenError when the file cannot be
// read, and, with a Russian message that names it, when it is no regular file (a
// folder, a pipe, a device: refused without waiting or reading) or larger than
// MaxTextFileSize.
std::string LoadTextFile(const std::string& AFileName);

// The lines of a text; CR LF, LF and a lone CR all end a line, and a line end at the
// very end adds no empty line.
std::vector<std::string> SplitTextLines(const std::string& AText);

// Reading: a trimmed line "[name]" starts a section; other lines belong to the
// section above them and are kept trimmed, with the blanks around the first "="
// removed; blank lines, lines beginning with ";" and lines before the first section
// are skipped. A line without "=" is kept but names no value. Section names and
// value names are compared without regard to ASCII case; a section that occurs twice
// continues the first one; of two lines with the same name the first one counts.
class TMemIniFile {
 public:
  TMemIniFile() = default;
  // The content of the file; empty when nothing has that name. Raises EFOpenError
  // as LoadTextFile does when something has it.
  explicit TMemIniFile(const std::string& AFileName);

  const std::string& FileName() const { return FFileName; }
  // Replaces the content by the ini text (UTF-8).
  void SetText(const std::string& AText);

  std::vector<std::string> ReadSections() const;
  bool SectionExists(const std::string& ASection) const;
  // The names of the section's values, in file order.
  std::vector<std::string> ReadSection(const std::string& ASection) const;
  // The section's lines, "name=value" (or the bare line that names no value).
  std::vector<std::string> ReadSectionValues(const std::string& ASection) const;
  bool ValueExists(const std::string& ASection, const std::string& AName) const;
  std::string ReadString(const std::string& ASection, const std::string& AName, const std::string& ADefault) const;

  // Replaces the value of the first line of that name, or appends a line (and the
  // section when it is missing).
  void WriteString(const std::string& ASection, const std::string& AName, const std::string& AValue);

 private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;
  };

  TSection* FindSection(const std::string& AName);
  const TSection* FindSection(const std::string& AName) const;
  void AddLine(TSection*& ACurrent, const std::string& ALine);

  std::string FFileName;
  std::vector<TSection> FSections;
};

// The name part of a "name=value" line (the text before the first "="), and the value
// part; false when the line has no "=".
bool SplitNameValue(const std::string& ALine, std::string& AName, std::string& AValue);
