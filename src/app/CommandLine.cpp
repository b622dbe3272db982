/*
 * Keeps the arguments as plain strings and interprets them at each lookup, comparing names by
 * SameText against the part before the first colon or the whole entry. GetSwitchesText and
 * SplitCommandLine form a pair: what the first quotes, the second must read back as the same
 * entries, so a change to the quoting rule belongs in both.
 */
#include "CommandLine.h"

#include "common/NSysUtils.h"

namespace {

// Only the first colon separates, so "/INI:C:\a.ini" has the name "/INI" and keeps the drive colon
// in its value. A bare word gives an empty name.
std::string NamePart(const std::string& AEntry) {
  size_t Colon = AEntry.find(':');
  return Colon == std::string::npos ? std::string() : AEntry.substr(0, Colon);
}

// An empty entry is quoted too, so that it survives the round trip.
bool NeedsQuotes(const std::string& AEntry) {
  if (AEntry.empty()) return true;
  // Unsigned, because bytes of non-ASCII text could be negative as plain char and would pass for
  // control characters.
  for (unsigned char C : AEntry)
    if (C <= ' ' || C == '"') return true;
  return false;
}

std::string Quote(const std::string& AEntry) {
  std::string Result = "\"";
  for (char C : AEntry) {
    if (C == '"') Result += '"';
    Result += C;
  }
  return Result + "\"";
}

}  // namespace

TCommandLineSwitches TCommandLineSwitches::FromArgs(int argc, char** argv) {
  std::vector<std::string> Entries;
  for (int I = 1; I < argc; ++I) Entries.emplace_back(argv[I]);
  return TCommandLineSwitches(std::move(Entries));
}

bool TCommandLineSwitches::HasSwitch(const std::string& AName) const {
  for (const std::string& Entry : FEntries)
    if (SameText(NamePart(Entry), AName) || SameText(Entry, AName)) return true;
  return false;
}

std::string TCommandLineSwitches::GetSwitchValue(const std::string& AName, const std::string& ADefault) const {
  if (!HasSwitch(AName)) return ADefault;
  // An entry with a value wins over an earlier bare one: "/X" followed by "/X:1" gives "1".
  for (const std::string& Entry : FEntries)
    if (SameText(NamePart(Entry), AName)) return Entry.substr(Entry.find(':') + 1);
  return "";  // present only without a value
}

void TCommandLineSwitches::RemoveSwitch(const std::string& AName) {
  for (auto It = FEntries.begin(); It != FEntries.end(); ++It)
    if (SameText(*It, AName)) {
      // Erasing invalidates the iterator, so the loop ends here; a second identical entry stays.
      FEntries.erase(It);
      return;
    }
}

void TCommandLineSwitches::RemoveSwitchEntries(const std::string& AName) {
  std::erase_if(FEntries, [&](const std::string& AEntry) { return SameText(NamePart(AEntry), AName) || SameText(AEntry, AName); });
}

std::string TCommandLineSwitches::GetSwitchesText() const {
  std::string Text;
  for (const std::string& Entry : FEntries) {
    // Text cannot still be empty after the first entry, since an empty entry is written as two
    // quotes.
    if (!Text.empty()) Text += ' ';
    Text += NeedsQuotes(Entry) ? Quote(Entry) : Entry;
  }
  return Text;
}

TCommandLineSwitches& CommandLineSwitches() {
  static TCommandLineSwitches Switches;
  return Switches;
}

std::vector<std::string> SplitCommandLine(const std::string& AText) {
  std::vector<std::string> Result;
  size_t I = 0;
  while (I < AText.size()) {
    // Blanks and control characters, NUL among them, separate arguments outside quotes.
    while (I < AText.size() && static_cast<unsigned char>(AText[I]) <= ' ') ++I;
    if (I >= AText.size()) break;
    std::string Arg;
    // Quotes may open and close within an argument: a"b c"d gives the single argument ab cd. An
    // unclosed quote runs to the end of the text.
    bool Quoted = false;
    for (; I < AText.size(); ++I) {
      char C = AText[I];
      if (C == '"') {
        // Looks one character ahead, so "a""b" gives a"b instead of closing and reopening the
        // quotes.
        if (Quoted && I + 1 < AText.size() && AText[I + 1] == '"') {
          Arg += '"';  // a doubled quote inside quotes
          ++I;
        } else {
          Quoted = !Quoted;
        }
      } else if (!Quoted && static_cast<unsigned char>(C) <= ' ') {
        break;
      } else {
        Arg += C;
      }
    }
    // Added even when empty, which is how a lone pair of quotes comes back as an empty entry.
    Result.push_back(std::move(Arg));
  }
  return Result;
}

std::string JoinName(const std::string& AFirst, const std::string& ASecond) {
  if (ASecond.empty()) return AFirst;
  return AFirst.empty() ? ASecond : AFirst + "_" + ASecond;
}
