// The date-time wire text (YYYY-MM-DDTHH:MM:SS.ZZZ and its shorter forms): read or
// refused with EConvertError; a value read is written as a text that reads back to
// the same text. The manifest's UTC time the same way.
#include <string>

#include "FuzzSupport.h"
#include "common/NSysUtils.h"
#include "platform/SysExceptions.h"
#include "trust/UpdateManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Text = FuzzText(AData, ASize);
  try {
    // The fields are read digit by digit without checking that they are digits, so
    // that any text of the right length may give some value; values from 1899-12-30
    // on are written as a text that reads back as itself (those before it are not
    // meant to round-trip: their time of day counts backwards).
    TDateTime Value = TextToDateTime(Text);
    std::string Written = DateTimeToText(Value);
    if (Value >= 0) FUZZ_CHECK(DateTimeToText(TextToDateTime(Written)) == Written);
  } catch (const Exception&) {
    // "Can not convert string to TDateTime" and impossible dates
  }
  int64_t Seconds = 0;
  if (ParseUtcTime(Text, Seconds)) {
    int64_t Again = 0;
    FUZZ_CHECK(ParseUtcTime(FormatUtcTime(Seconds), Again) && Again == Seconds);
  }
  return 0;
}
