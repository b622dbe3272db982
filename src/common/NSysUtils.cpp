/*
 * Converts date-times to wire text and back, tidies and splits paths and lists, compares text
 * without case and computes CRC-32 checksums. DateTimeToText works from the fields of
 * DecodeDateTime; TextToDateTime chooses the form by length alone and leaves range checks to
 * EncodeDate and EncodeTime. Letter case and blanks are judged by byte value, so the results do
 * not depend on the locale and the bytes of non-ASCII UTF-8 characters pass unchanged. SameText
 * rests on CompareText, and FileCRC32 on StreamCRC32.
 */
#include "NSysUtils.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "common/Variants.h"
#include "platform/OSError.h"
#include "platform/PathNames.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"

namespace {

// The cast keeps bytes from 0x80 up from counting as negative and so as blanks. A null character
// is no blank here, though Trim removes it.
bool IsBlankOrControl(char C) { return C != 0 && static_cast<unsigned char>(C) <= ' '; }

// Reads a quoted item starting at APos (the opening quote); moves APos past it.
std::string ReadQuoted(const std::string& AText, size_t& APos) {
  // A doubled quote gives one quote, so "a""b" yields a"b. Without a closing quote the item runs
  // to the end of the text.
  std::string Item;
  for (++APos; APos < AText.size(); ++APos) {
    if (AText[APos] != '"') {
      Item += AText[APos];
    } else if (APos + 1 < AText.size() && AText[APos + 1] == '"') {
      Item += '"';
      ++APos;
    } else {
      ++APos;
      break;
    }
  }
  return Item;
}

void SkipBlanks(const std::string& AText, size_t& APos) {
  while (APos < AText.size() && IsBlankOrControl(AText[APos])) ++APos;
}


// Zero-padded decimal of a fixed width.
std::string Pad(int AValue, int AWidth) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "%0*d", AWidth, AValue);
  return Buffer;
}

// The caller must make sure that ACount characters exist from APos on; the length tests in
// TextToDateTime do so.
int Digits(const std::string& AText, size_t APos, size_t ACount) {
  int Value = 0;
  for (size_t I = 0; I < ACount; ++I) Value = Value * 10 + (AText[APos + I] - 48);
  return Value;
}

// The milliseconds are everything from AMsPos to the end, so the caller must cut off any text that
// follows them.
TDateTime TextToTime(const std::string& AText, size_t AHourPos, size_t AMsPos) {
  TDateTime Time = EncodeTime(Digits(AText, AHourPos, 2), Digits(AText, AHourPos + 3, 2),
                              Digits(AText, AHourPos + 6, 2), StrToInt(AText.substr(AMsPos)));
  return Time;
}

// Reads in large blocks: the checksum is the same whatever the block size.
constexpr size_t CRCBlockSize = 1 << 20;

}  // namespace

std::string DateTimeToText(TDateTime AValue) {
  TSystemTime F = DecodeDateTime(AValue);
  std::string Date = Pad(F.Year, 4) + "-" + Pad(F.Month, 2) + "-" + Pad(F.Day, 2);
  std::string Time = Pad(F.Hour, 2) + ":" + Pad(F.Minute, 2) + ":" + Pad(F.Second, 2) + "." + Pad(F.Millisecond, 3);
  // The finished text is compared, not the number, so a value that rounds to midnight also counts
  // as having no time. 0.5 gives "12:00:00.000" and 2.0 gives "1900-01-01".
  bool NoDate = Date == "1899-12-30";
  bool NoTime = Time == "00:00:00.000";
  if (NoDate && NoTime) return "";
  if (NoDate) return Time;
  if (NoTime) return Date;
  return Date + "T" + Time;
}

TDateTime TextToDateTime(const std::string& AText) {
  size_t Length = AText.size();
  if (Length == 0) return 0;
  if (Length == 10) return EncodeDate(Digits(AText, 0, 4), Digits(AText, 5, 2), Digits(AText, 8, 2));
  if (Length == 12) return TextToTime(AText, 0, 9);
  if (Length >= 21 && Length <= 29) {
    // Position 23 ends three-digit milliseconds. What follows, up to six characters such as
    // "+03:00", is dropped and does not shift the time.
    std::string Text = AText.substr(0, 23);
    TDateTime Date = EncodeDate(Digits(Text, 0, 4), Digits(Text, 5, 2), Digits(Text, 8, 2));
    return Date + TextToTime(Text, 11, 20);
  }
  throw EConvertError("Can not convert string to TDateTime: " + AText);
}

std::string NormalizePath(const std::string& APath) {
  if (APath.empty()) return APath;
  std::string Result;
  Result.reserve(APath.size());
  // The first character is copied outside the loop so that a leading pair survives as the start of
  // a network path: "//server//a/" becomes "\\server\a".
  Result += APath[0] == '/' ? '\\' : APath[0];
  for (size_t I = 1; I < APath.size(); ++I) {
    char C = APath[I] == '/' ? '\\' : APath[I];
    // A pair of backslashes after the first character becomes one.
    if (C == '\\' && I + 1 < APath.size() && (APath[I + 1] == '\\' || APath[I + 1] == '/')) {
      Result += '\\';
      ++I;
      continue;
    }
    Result += C;
  }
  while (Result.size() >= 2 && Result.back() == '\\') Result.pop_back();
  return Result;
}

std::string AddTrailingBackslash(const std::string& APath) {
  // An empty path stays empty, since a lone backslash would turn it into the root.
  if (APath.empty() || APath.back() == '\\') return APath;
  return APath + '\\';
}

std::string ToNativePath(const std::string& APath) {
  std::string Native = APath;
  for (char& C : Native)
    if (C == '\\') C = PathDelim;
  return Native;
}

std::string ExtractFileDir(const std::string& APath) {
  size_t Slash = APath.find_last_of(PathDelimiters);
  if (Slash == std::string::npos) return "";
  // A name right below the root has the root, with its separator, for its folder.
  return APath.substr(0, std::max(Slash, PathRootLength(APath)));
}

std::string ExtractFileName(const std::string& APath) {
  size_t Slash = APath.find_last_of(PathDelimiters);
  // A path that ends in a separator gives an empty name.
  return Slash == std::string::npos ? APath : APath.substr(Slash + 1);
}

std::string NormalizeLineBreaks(const std::string& AText) {
  if (AText.find('\n') == std::string::npos) return AText;
  std::string Result;
  Result.reserve(AText.size() + AText.size() / 8);
  for (size_t I = 0; I < AText.size(); ++I) {
    // The test looks at the source text, not at Result, so in two line feeds in a row each gets
    // its own carriage return.
    if (AText[I] == '\n' && (I == 0 || AText[I - 1] != '\r')) Result += '\r';
    Result += AText[I];
  }
  return Result;
}

std::string LowerCase(std::string AText) {
  for (char& C : AText)
    if (C >= 'A' && C <= 'Z') C += 32;
  return AText;
}

std::string Trim(const std::string& AText) {
  size_t First = 0, Last = AText.size();
  while (First < Last && static_cast<unsigned char>(AText[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(AText[Last - 1]) <= ' ') --Last;
  return AText.substr(First, Last - First);
}

std::string UpperCase(std::string AText) {
  for (char& C : AText)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return AText;
}

namespace {

// Must fold exactly as LowerCase does: TStringList sorts by LowerCase copies and then searches
// with CompareText. The direction matters too, as "_" lies between the two letter ranges and so
// sorts before "a" here. The unsigned result gives the same order as std::string's own comparison.
unsigned char FoldCase(char AChar) {
  unsigned char C = static_cast<unsigned char>(AChar);
  return C >= 'A' && C <= 'Z' ? static_cast<unsigned char>(C - 'A' + 'a') : C;
}

}  // namespace

bool SameText(const std::string& A, const std::string& B) { return CompareText(A, B) == 0; }

int CompareText(const std::string& A, const std::string& B) {
  size_t Common = std::min(A.size(), B.size());
  for (size_t I = 0; I < Common; ++I) {
    int Diff = FoldCase(A[I]) - FoldCase(B[I]);
    if (Diff != 0) return Diff;
  }
  // When one text begins with the other, the shorter comes first.
  return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

void SplitAtChar(const std::string& AText, char AChar, std::string& AFirst, std::string& ASecond) {
  size_t Pos = AText.find(AChar);
  if (Pos == std::string::npos) {
    AFirst = Trim(AText);
    ASecond.clear();
    return;
  }
  // AFirst must not be the same string as AText, because it is overwritten before the second part
  // is cut. Splitting "a = b = c" at "=" gives "a" and "b = c".
  AFirst = Trim(AText.substr(0, Pos));
  ASecond = Trim(AText.substr(Pos + 1));
}

void AppendText(std::string& AText, const std::string& AAddition) { AText += AAddition; }

void AppendWithSeparator(std::string& AText, const std::string& AAddition, const std::string& ASeparator) {
  // An empty addition brings no separator, so repeated calls can build a list without gaps: "a",
  // "" and "b" with ", " give "a, b".
  if (AAddition.empty()) return;
  if (AText.empty()) {
    AText = AAddition;
    return;
  }
  AText += ASeparator;
  AText += AAddition;
}

std::string SizeText(uint64_t ABytes) {
  constexpr uint64_t MiB = 1024 * 1024;
  if (ABytes >= MiB && ABytes % MiB == 0) return std::to_string(ABytes / MiB) + " МБ";
  uint64_t Last = ABytes % 10, LastTwo = ABytes % 100;
  // The Russian form for few goes with a last digit of 2 to 4, except in 12 to 14: 22 takes it, 12
  // does not. 1572864 is no whole number of mebibytes, so it is written in bytes, with that form.
  bool Few = Last >= 2 && Last <= 4 && (LastTwo < 12 || LastTwo > 14);
  return std::to_string(ABytes) + (Few ? " байта" : " байт");
}

uint32_t StreamCRC32(std::istream* AStream) {
  if (!AStream) return 0;
  // A stream left at its end or in a failed state would refuse to tell its position or to seek.
  AStream->clear();
  std::streampos Position = AStream->tellg();
  AStream->seekg(0);
  std::unique_ptr<char[]> Buffer(new char[CRCBlockSize]);
  uint32_t Crc = 0;
  for (;;) {
    AStream->read(Buffer.get(), CRCBlockSize);
    // The last block is usually short; read then marks the stream as failed, yet gcount still
    // tells how many bytes arrived.
    std::streamsize Read = AStream->gcount();
    if (Read <= 0) break;
    Crc = libdeflate_crc32(Crc, Buffer.get(), static_cast<size_t>(Read));
  }
  // Reading to the end has set the failure flags, and seekg does nothing until they are cleared.
  AStream->clear();
  AStream->seekg(Position);
  return Crc;
}

uint32_t FileCRC32(const std::string& AFileName) {
  std::ifstream File;
  // The stream's own buffer would only add a copy: blocks are read straight through.
  File.rdbuf()->pubsetbuf(nullptr, 0);
  File.open(FileSystemPath(AFileName), std::ios::binary);
  if (!File) {
    TakeLastSystemError();
    throw EFOpenError("Cannot open file \"" + AFileName + "\". " + SysErrorMessage(GetLastOSError()));
  }
  return StreamCRC32(&File);
}

uint32_t UpdateCRC32(uint32_t ACrc, const char* AData, size_t ASize) {
  // Feeding each result into the next call gives the checksum of the joined bytes: "ab" and then
  // "c" give that of "abc".
  return libdeflate_crc32(ACrc, AData, ASize);
}

std::vector<std::string> SplitDelimitedText(const std::string& AText, char ADelimiter) {
  std::vector<std::string> Items;
  size_t Pos = 0;
  SkipBlanks(AText, Pos);
  while (Pos < AText.size()) {
    if (AText[Pos] == '"') {
      Items.push_back(ReadQuoted(AText, Pos));
    } else {
      // An item may be empty here, with Pos already on a delimiter; the step past it below keeps
      // the loop moving. Thus "a,,b" gives "a", "" and "b", and "a b,c" gives three items.
      size_t Start = Pos;
      while (Pos < AText.size() && !IsBlankOrControl(AText[Pos]) && AText[Pos] != ADelimiter) ++Pos;
      Items.push_back(AText.substr(Start, Pos - Start));
    }
    SkipBlanks(AText, Pos);
    if (Pos < AText.size() && AText[Pos] == ADelimiter) {
      // Only a delimiter that is the very last character adds an item: "a," gives two, but "a, "
      // gives one.
      if (Pos + 1 == AText.size()) Items.emplace_back();  // a trailing delimiter ends an empty item
      ++Pos;
      SkipBlanks(AText, Pos);
    }
  }
  return Items;
}
