/*
 * Turns the command line into a TAppServerOptions in one pass from left to right. Each argument is
 * tried as the folder, then as a switch without a value, then as a flag that takes the next
 * argument, and the helpers write straight into the options being built. Files named by flags are
 * read during the pass, so later code holds their text and not their paths. Bad input found by
 * these checks ends the parse with EUsage, and the half-filled options are dropped. A repeated
 * flag replaces its earlier value, while users, slow actions, failures and exit counts collect in
 * maps by name.
 */
#include "AppServerOptions.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// An empty file gives "" and no error; only a file that cannot be opened raises.
std::string ReadWholeFile(const std::string& APath) {
  // Binary mode keeps the bytes as they are, line ends included, which is why ReadUsers removes a
  // carriage return itself.
  std::ifstream Stream(APath, std::ios::binary);
  if (!Stream) throw EUsage("cannot read file: " + APath);
  std::ostringstream Text;
  Text << Stream.rdbuf();
  return Text.str();
}

// Accepts a sign and leading blanks, as std::stoi does, and leaves range checks to the caller.
int ToInt(const std::string& AText, const std::string& AFlag) {
  try {
    size_t Used = 0;
    int Value = std::stoi(AText, &Used);
    // stoi stops at the first character it cannot use: "80x" gives 80 with Used 2 of 3, and is
    // refused.
    if (Used == AText.size()) return Value;
  } catch (const std::exception&) {
  }
  // Empty text, trailing characters and a value too large for int all end here with the same
  // message.
  throw EUsage(AFlag + ": not an integer: " + AText);
}

// A whole number of 1 or more (up to 2^63).
uint64_t ToPositive(const std::string& AText, const std::string& AFlag) {
  try {
    size_t Used = 0;
    long long Value = std::stoll(AText, &Used);
    // Parsing as signed lets "-5" be seen as negative and refused; an unsigned parse would wrap it
    // to a huge number.
    if (Used == AText.size() && Value > 0) return static_cast<uint64_t>(Value);
  } catch (const std::exception&) {
  }
  throw EUsage(AFlag + ": not a whole number of 1 or more: " + AText);
}

// "NAME=VALUE" split at the first "=".
void SplitPair(const std::string& AText, const std::string& AFlag, std::string& AName, std::string& AValue) {
  size_t Pos = AText.find('=');
  // An empty name is refused but an empty value passes: "a=" gives "a" and "", and "a=b=c" gives
  // "a" and "b=c".
  if (Pos == std::string::npos || Pos == 0) throw EUsage(AFlag + " expects NAME=VALUE: " + AText);
  AName = AText.substr(0, Pos);
  AValue = AText.substr(Pos + 1);
}

TFaultKind ParseFaultKind(const std::string& AText) {
  // Built once, on the first call; the lookup is case-sensitive.
  static const std::map<std::string, TFaultKind> Kinds = {
      {"nerim", TFaultKind::Nerim},
      {"error", TFaultKind::Error},
      {"fatal", TFaultKind::Fatal},
      {"code8", TFaultKind::Code8},
      {"task", TFaultKind::Task},
      {"warnings", TFaultKind::Warnings},
      {"hints", TFaultKind::Hints},
      {"http500", TFaultKind::Http500},
      {"badpartsize", TFaultKind::BadPartSize},
      {"badfinished", TFaultKind::BadFinished},
      {"unfinished", TFaultKind::Unfinished},
      {"growing", TFaultKind::Growing},
      {"notxml", TFaultKind::NotXml},
      {"empty", TFaultKind::Empty},
      {"nofile", TFaultKind::NoFile},
      {"silent", TFaultKind::Silent},
      {"slow", TFaultKind::Slow},
      {"endless", TFaultKind::Endless},
      {"hugelength", TFaultKind::HugeLength},
      {"bomb", TFaultKind::Bomb},
      {"redirectloop", TFaultKind::RedirectLoop}};
  auto It = Kinds.find(AText);
  if (It == Kinds.end()) throw EUsage("--fail: unknown kind: " + AText);
  return It->second;
}

// ACTION=KIND[,code=N][,count=N][,after=N][,ms=N][,length=N][,mib=N][,text=T]; text takes the
// rest of the value.
void ParseFault(const std::string& AText, TAppServerOptions& AOptions) {
  std::string Action, Spec;
  SplitPair(AText, "--fail", Action, Spec);
  TFaultRule Rule;
  size_t Comma = Spec.find(',');
  // Without a comma substr gets npos as its length and takes the whole text, and the loop below is
  // skipped.
  Rule.Kind = ParseFaultKind(Spec.substr(0, Comma));
  // For "get_file=error,code=5,text=a,b" Spec is "error,code=5,text=a,b": the comma at 5 leads to
  // "code=5", the one at 12 to "text=", which takes "a,b" and ends the loop.
  while (Comma != std::string::npos) {
    size_t Start = Comma + 1;
    // Tested before the next comma is looked for, so that a message may hold commas. After a
    // trailing comma Start equals the size, which compare allows; SplitPair then refuses the empty
    // option.
    if (Spec.compare(Start, 5, "text=") == 0) {
      Rule.Text = Spec.substr(Start + 5);
      break;
    }
    Comma = Spec.find(',', Start);
    std::string Name, Value;
    SplitPair(Spec.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start), "--fail", Name,
              Value);
    if (Name == "code") Rule.Code = ToInt(Value, "--fail code");
    else if (Name == "count") Rule.Count = ToInt(Value, "--fail count");
    else if (Name == "after") Rule.After = ToInt(Value, "--fail after");
    else if (Name == "ms")
      Rule.Ms = static_cast<int>(std::min<uint64_t>(ToPositive(Value, "--fail ms"), INT_MAX));
    else if (Name == "length")
      Rule.Length = ToPositive(Value, "--fail length");
    else if (Name == "mib")
      Rule.MiB = ToPositive(Value, "--fail mib");
    else throw EUsage("--fail: unknown option: " + Name);
  }
  // Stored only once the whole value has parsed. An action has one rule, so a second --fail for it
  // replaces the first.
  AOptions.Faults[Action] = Rule;
}

void AddUser(const std::string& AText, TAppServerOptions& AOptions) {
  // The first colon splits, so a password may contain colons but a login may not: "ann:a:b" has
  // the password "a:b".
  size_t Pos = AText.find(':');
  if (Pos == std::string::npos || Pos == 0) throw EUsage("a user is LOGIN:PASSWORD: " + AText);
  AOptions.Users[AText.substr(0, Pos)] = AText.substr(Pos + 1);
}

void ReadUsers(const std::string& APath, TAppServerOptions& AOptions) {
  std::istringstream Lines(ReadWholeFile(APath));
  std::string Line;
  while (std::getline(Lines, Line)) {
    // Done before the test for an empty line, so that a blank line ending in CR LF is skipped too.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty() && Line[0] != '#') AddUser(Line, AOptions);
  }
}

void ApplyValueFlag(const std::string& AFlag, const std::string& AValue, TAppServerOptions& AOptions) {
  std::string Name, Value;
  if (AFlag == "--port") AOptions.Port = ToInt(AValue, AFlag);
  else if (AFlag == "--corba-port") {
    AOptions.CorbaPort = ToInt(AValue, AFlag);
    // The default -1 means no CORBA endpoint, but it cannot be given explicitly: only leaving the
    // flag out selects it.
    if (AOptions.CorbaPort < 0 || AOptions.CorbaPort > 65535) throw EUsage(AFlag + ": not a port: " + AValue);
  }
  else if (AFlag == "--update-type") AOptions.DescriptionAttrs["client_update_type_default"] = AValue;
  else if (AFlag == "--share-folder") AOptions.DescriptionAttrs["client_share_folder"] = AValue;
  else if (AFlag == "--pathes-list") AOptions.DescriptionAttrs["client_pathes_list"] = AValue;
  else if (AFlag == "--update-server-ini") AOptions.DescriptionAttrs["update_server_ini"] = ReadWholeFile(AValue);
  else if (AFlag == "--updater-params") AOptions.UpdaterParams = ReadWholeFile(AValue);
  else if (AFlag == "--resource-description") {
    AOptions.ResourceDescription = ReadWholeFile(AValue);
    // One text with two uses: the masks for compare_files and the attribute sent to the client,
    // which therefore agree.
    AOptions.DescriptionAttrs["client_resource_description"] = AOptions.ResourceDescription;
  } else if (AFlag == "--user") AddUser(AValue, AOptions);
  else if (AFlag == "--users") ReadUsers(AValue, AOptions);
  else if (AFlag == "--slow") {
    SplitPair(AValue, AFlag, Name, Value);
    AOptions.SlowActions[Name] = ToInt(Value, AFlag);
  } else if (AFlag == "--fail") ParseFault(AValue, AOptions);
  else if (AFlag == "--exit-after") {
    SplitPair(AValue, AFlag, Name, Value);
    int Count = ToInt(Value, AFlag);
    // Requests are counted from 1, so 0 would name none.
    if (Count <= 0) throw EUsage(AFlag + ": N must be 1 or more: " + Value);
    AOptions.ExitAfter[Name] = Count;
  } else if (AFlag == "--compare-answer") AOptions.CompareAnswer = ReadWholeFile(AValue);
  else throw EUsage("unknown flag: " + AFlag);
}

// False means "not a switch" and leaves the options untouched; the caller then tries the argument
// as a flag with a value.
bool ApplySwitch(const std::string& AFlag, TAppServerOptions& AOptions) {
  if (AFlag == "--no-anonymous") AOptions.AllowAnonymous = false;
  else if (AFlag == "--no-session-overwrite") AOptions.SessionOverwrite = false;
  else if (AFlag == "--pack-all") AOptions.PackAll = true;
  else if (AFlag == "--strict-offsets") AOptions.StrictOffsets = true;
  else return false;
  return true;
}

}  // namespace

TAppServerOptions ParseAppServerOptions(const std::vector<std::string>& AArgs, bool& AHelp) {
  TAppServerOptions Options;
  AHelp = false;
  for (size_t I = 0; I < AArgs.size(); ++I) {
    const std::string& Arg = AArgs[I];
    if (Arg == "--help" || Arg == "-h") {
      // Returns before the folder checks, so --help works alone; a bad argument standing before it
      // still raises.
      AHelp = true;
      return Options;
    }
    // Only a leading "--" marks a flag, so "-x" is taken as the folder.
    if (Arg.rfind("--", 0) != 0) {
      if (!Options.RefFolder.empty()) throw EUsage("more than one reference folder: " + Arg);
      Options.RefFolder = Arg;
    } else if (!ApplySwitch(Arg, Options)) {
      // Checked before the name is known to be valid: a misspelt flag in last place is reported as
      // needing a value.
      if (I + 1 >= AArgs.size()) throw EUsage(Arg + " needs a value");
      // The increment consumes the value, so it may itself begin with "--".
      ApplyValueFlag(Arg, AArgs[++I], Options);
    }
  }
  if (Options.RefFolder.empty()) throw EUsage("no reference folder given");
  // A path that does not exist gives false as well, and so the same message.
  if (!std::filesystem::is_directory(Options.RefFolder)) throw EUsage("not a folder: " + Options.RefFolder);
  return Options;
}
