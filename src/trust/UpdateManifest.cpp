/*
 * Reads, builds and writes the text form of an update manifest. Parse checks the whole text first,
 * then takes the header, serial and expiry lines in that fixed order, and sends each file line
 * through ParseFileLine to AddFile. AddFile is the one gate for entries, whether parsed or added
 * by a caller: it checks the key and keeps the file list and the index of folded keys in step,
 * which Find relies on. Failures in the text are raised as ETrustError, with the line number where
 * a single line is at fault.
 */
#include "UpdateManifest.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "trust/TrustError.h"

namespace {

constexpr std::string_view Header = "Updater manifest 1";

// Only A to Z change; bytes outside ASCII stay as they are, so keys that differ in the case of
// such letters count as different.
std::string Fold(const std::string& AKey) {
  std::string Folded = AKey;
  for (char& C : Folded)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Folded;
}

// A key stays below the folder: relative, no empty, "." or ".." part, no drive or
// stream colon, no forward slash, no control character.
bool IsSafeKey(const std::string& AKey) {
  if (AKey.empty() || AKey.size() > 4096) return false;
  for (unsigned char C : AKey)
    if (C < 0x20 || C == 0x7F || C == '/' || C == ':') return false;
  size_t Start = 0;
  for (;;) {
    size_t End = AKey.find('\\', Start);
    std::string_view Part(AKey.data() + Start, (End == std::string::npos ? AKey.size() : End) - Start);
    // An empty part arises from a leading, trailing or doubled backslash. In "bin\..\a.dll" the
    // part "bin" passes and ".." is refused. Spaces at either end of a part are refused too, while
    // those inside it may stay.
    if (Part.empty() || Part == "." || Part == ".." || Part.front() == ' ' || Part.back() == ' ') return false;
    if (End == std::string::npos) return true;
    Start = End + 1;
  }
}

// A decimal number without sign or leading zero.
bool ParseCount(std::string_view AText, int64_t& AValue) {
  // "0" passes and "007" does not, so a number has one spelling.
  if (AText.empty() || (AText.size() > 1 && AText.front() == '0')) return false;
  auto [End, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  // from_chars stops at the first character that is no digit and reports overflow as an error;
  // "12x" fails because End does not reach the end of the text.
  return Error == std::errc() && End == AText.data() + AText.size() && AValue >= 0;
}

// Reads the text line by line, each one refused with its number.
class TLineReader {
 public:
  explicit TLineReader(std::string_view AText) : FText(AText) {}
  bool AtEnd() const { return FPos == FText.size(); }
  std::string_view Next() {
    size_t End = FText.find('\n', FPos);
    if (End == std::string_view::npos) Fail("the last line does not end with a line feed");
    std::string_view Line = FText.substr(FPos, End - FPos);
    FPos = End + 1;
    ++FNumber;
    return Line;
  }
  [[noreturn]] void Fail(const std::string& AWhat) const {
    throw ETrustError("manifest line " + std::to_string(FNumber + (AtEnd() ? 0 : 1)) + ": " + AWhat);
  }
  [[noreturn]] void FailLine(const std::string& AWhat) const {
    throw ETrustError("manifest line " + std::to_string(FNumber) + ": " + AWhat);
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
  int FNumber = 0;
};

std::string_view AfterWord(TLineReader& AReader, std::string_view ALine, std::string_view AWord) {
  // The length is tested first, which keeps the index of the space in range and demands at least
  // one character after it: "serial 4" passes, "serial " does not.
  if (ALine.size() <= AWord.size() + 1 || ALine.substr(0, AWord.size()) != AWord || ALine[AWord.size()] != ' ')
    AReader.FailLine("expected \"" + std::string(AWord) + " <value>\"");
  return ALine.substr(AWord.size() + 1);
}

TManifestFile ParseFileLine(TLineReader& AReader, std::string_view ALine) {
  std::string_view Rest = AfterWord(AReader, ALine, "file");
  TManifestFile File;
  size_t Space = Rest.find(' ');
  if (Space == std::string_view::npos || !HexToDigest(Rest.substr(0, Space), File.Sha256))
    AReader.FailLine("the SHA-256 is not 64 hexadecimal digits");
  Rest.remove_prefix(Space + 1);
  Space = Rest.find(' ');
  if (Space == std::string_view::npos || !ParseCount(Rest.substr(0, Space), File.Size))
    AReader.FailLine("the size is not a decimal number");
  // Only the first two spaces separate fields, so the key may itself contain spaces, as in "My
  // Files\a b.txt".
  File.Key = std::string(Rest.substr(Space + 1));
  return File;
}

}  // namespace

TUpdateManifest TUpdateManifest::Parse(std::string_view AText) {
  if (AText.size() > MaxManifestSize) throw ETrustError("the manifest is larger than allowed");
  if (AText.find('\r') != std::string_view::npos || AText.find('\0') != std::string_view::npos)
    throw ETrustError("the manifest holds a carriage return or a zero byte");
  TLineReader Reader(AText);
  TUpdateManifest Manifest;
  if (Reader.AtEnd() || Reader.Next() != Header) Reader.FailLine("not an update manifest of format 1");
  if (Reader.AtEnd()) Reader.Fail("the serial number is missing");
  if (!ParseCount(AfterWord(Reader, Reader.Next(), "serial"), Manifest.FSerial))
    Reader.FailLine("the serial number is not a decimal number");
  if (Reader.AtEnd()) Reader.Fail("the expiry time is missing");
  if (!ParseUtcTime(AfterWord(Reader, Reader.Next(), "expires"), Manifest.FExpires))
    Reader.FailLine("the expiry time is not of the form 2027-01-31T00:00:00Z");
  while (!Reader.AtEnd()) {
    TManifestFile File = ParseFileLine(Reader, Reader.Next());
    try {
      Manifest.AddFile(std::move(File));
    } catch (const ETrustError& E) {
      // AddFile knows nothing of lines, so its message is raised again with the number of the
      // line.
      Reader.FailLine(E.Message());
    }
  }
  if (Manifest.FFiles.empty()) throw ETrustError("the manifest lists no file");
  return Manifest;
}

void TUpdateManifest::AddFile(TManifestFile AFile) {
  if (!IsSafeKey(AFile.Key)) throw ETrustError("the key \"" + AFile.Key + "\" is not a path below the folder");
  // The size before the push is the index that the new file will get. A key already present under
  // another case, such as "Bin\A.dll" after "bin\a.dll", makes emplace fail and leaves both
  // containers unchanged.
  if (!FIndex.emplace(Fold(AFile.Key), FFiles.size()).second)
    throw ETrustError("the key \"" + AFile.Key + "\" is listed twice");
  FFiles.push_back(std::move(AFile));
}

// Digests come out in lower case even if they were parsed from upper case, so the result can
// differ in bytes from the text that was read; a signature over that text need not fit this one.
std::string TUpdateManifest::Text() const {
  std::string Text = std::string(Header) + "\nserial " + std::to_string(FSerial) + "\nexpires " +
                     FormatUtcTime(FExpires) + "\n";
  for (const TManifestFile& File : FFiles)
    Text += "file " + DigestToHex(File.Sha256) + " " + std::to_string(File.Size) + " " + File.Key + "\n";
  return Text;
}

const TManifestFile* TUpdateManifest::Find(const std::string& AKey) const {
  auto Found = FIndex.find(Fold(AKey));
  // The pointer leads into FFiles and may dangle after a later AddFile, which can move the
  // elements.
  return Found == FIndex.end() ? nullptr : &FFiles[Found->second];
}

std::string FormatUtcTime(int64_t ASeconds) {
  using namespace std::chrono;
  sys_seconds Time{seconds(ASeconds)};
  // Rounding down, not towards zero, keeps the time of day positive before 1970: -1 falls on day
  // -1 with 86399 seconds left, which gives 1969-12-31T23:59:59Z.
  sys_days Day = floor<days>(Time);
  year_month_day Date(Day);
  hh_mm_ss<seconds> Clock(Time - Day);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()),
                static_cast<int>(Clock.hours().count()), static_cast<int>(Clock.minutes().count()),
                static_cast<int>(Clock.seconds().count()));
  return Text;
}

bool ParseUtcTime(std::string_view AText, int64_t& ASeconds) {
  // 0123456789012345678901
  // 2027-01-31T00:00:00Z
  static constexpr std::string_view Shape = "dddd-dd-ddTdd:dd:ddZ";
  if (AText.size() != Shape.size()) return false;
  // Once this loop has passed, Number meets nothing but digits at the positions it reads and needs
  // no checks of its own.
  for (size_t I = 0; I < Shape.size(); ++I)
    if (Shape[I] == 'd' ? (AText[I] < '0' || AText[I] > '9') : AText[I] != Shape[I]) return false;
  auto Number = [&](size_t AStart, size_t ALength) {
    int Value = 0;
    for (size_t I = AStart; I < AStart + ALength; ++I) Value = Value * 10 + (AText[I] - '0');
    return Value;
  };
  using namespace std::chrono;
  year_month_day Date{year(Number(0, 4)), month(static_cast<unsigned>(Number(5, 2))),
                      day(static_cast<unsigned>(Number(8, 2)))};
  int Hours = Number(11, 2), Minutes = Number(14, 2), Seconds = Number(17, 2);
  // The shape alone would admit 2027-02-29, which Date.ok() refuses. A leap second written as 60
  // is refused as well.
  if (!Date.ok() || Hours > 23 || Minutes > 59 || Seconds > 59) return false;
  // Days since 1970 plus the time of day: 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401.
  // ASeconds is written only on success.
  ASeconds = sys_days(Date).time_since_epoch().count() * 86400LL + Hours * 3600LL + Minutes * 60LL + Seconds;
  return true;
}
