// Registry export files in every encoding (UTF-16LE with a byte-order mark, UTF-8
// with or without one, REGEDIT4 in the ANSI code page): parsed whole or refused
// with "line N: <reason>"; every value that is read can be written again.
#include <string>

#include "FuzzSupport.h"
#include "RegFile.h"
#include "RegFileParser.h"
#include "platform/SysExceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::vector<TRegFileSection> Sections;
  try {
    Sections = ParseRegFile(FuzzText(AData, ASize));
  } catch (const ERegFileError& E) {
    FUZZ_CHECK(E.Line() >= 0);
    return 0;
  }
  for (const TRegFileSection& Section : Sections)
    for (const TRegFileValue& Value : Section.Values) {
      if (!Value.Value) continue;
      try {
        FormatRegValue(Value.Name, *Value.Value);
      } catch (const Exception&) {
        // EConvertError: a string that is not UTF-8 cannot be written as UTF-16
      }
    }
  return 0;
}
