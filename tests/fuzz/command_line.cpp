// The command line: a parameter text split into switches, the lookups on them, and
// the text that passes them on to another program, which must split back into the
// same switches (a switch must not become two, nor lose a quote).
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Text = FuzzText(AData, ASize);
  std::vector<std::string> Entries = SplitCommandLine(Text);
  TCommandLineSwitches Switches(Entries);
  std::string Passed = Switches.GetSwitchesText();
  FUZZ_CHECK(SplitCommandLine(Passed) == Entries);

  for (const char* Name : {"UPDATEMODE", "/UPDATEMODE", "CONSOLE", "/SILENT", "PATH"}) {
    Switches.HasSwitch(Name);
    Switches.GetSwitchValue(Name, "none");
  }
  if (!Entries.empty()) {
    std::string First = Entries.front();
    FUZZ_CHECK(Switches.HasSwitch(First));
    Switches.RemoveSwitchEntries(First);
    FUZZ_CHECK(!Switches.HasSwitch(First));
  }
  return 0;
}
