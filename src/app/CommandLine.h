// The program's view of its command line: the process-wide switch list
// (arguments 1..N, each "name:value" or a bare word), the lookups on it, and the
// text that passes the switches on to another program. Built before the start-up;
// used on the GUI thread.
#pragma once

#include <string>
#include <vector>

class TCommandLineSwitches {
 public:
  TCommandLineSwitches() = default;
  explicit TCommandLineSwitches(std::vector<std::string> AEntries) : FEntries(std::move(AEntries)) {}
  // From main()'s arguments, the program path excluded.
  static TCommandLineSwitches FromArgs(int argc, char** argv);

  // True when an entry's name part (before the first colon), or a whole entry,
  // equals the name without regard to case.
  bool HasSwitch(const std::string& AName) const;
  // The value part of the first entry whose name part equals the name ("" when the
  // switch has no value); ADefault when the switch is absent.
  std::string GetSwitchValue(const std::string& AName, const std::string& ADefault) const;
  // Deletes the entry that equals the name as a whole (the form without value).
  void RemoveSwitch(const std::string& AName);
  // Deletes every entry of the switch, in any form: those that HasSwitch matches
  // (the name alone, or the name with a value such as /UPDATEMODE:1).
  void RemoveSwitchEntries(const std::string& AName);
  // The entries joined by blanks; an entry with a blank, a control character or a
  // double quote is enclosed in double quotes, its inner quotes doubled.
  std::string GetSwitchesText() const;

  const std::vector<std::string>& Entries() const { return FEntries; }

 private:
  std::vector<std::string> FEntries;
};

// The process-wide switch list.
TCommandLineSwitches& CommandLineSwitches();

// Splits a parameter text into arguments by the rule that GetSwitchesText writes:
// blanks separate, double quotes group and are removed, a doubled quote inside
// quotes stands for one quote.
std::vector<std::string> SplitCommandLine(const std::string& AText);

// ASecond empty: AFirst; else AFirst "_" ASecond, or ASecond when AFirst is empty.
std::string JoinName(const std::string& AFirst, const std::string& ASecond);
