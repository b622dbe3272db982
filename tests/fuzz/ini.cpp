// Settings files: the bytes of an ini file in any encoding (byte-order marks,
// UTF-8, CP1251) decoded to text, read into sections and values, and changed in
// memory.
#include <string>

#include "FuzzSupport.h"
#include "settings/IniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Text = DecodeTextBytes(FuzzText(AData, ASize));
  TMemIniFile Ini;
  Ini.SetText(Text);
  for (const std::string& Section : Ini.ReadSections()) {
    FUZZ_CHECK(Ini.SectionExists(Section));
    for (const std::string& Name : Ini.ReadSection(Section)) {
      FUZZ_CHECK(Ini.ValueExists(Section, Name));
      Ini.ReadString(Section, Name, "");
    }
    Ini.ReadSectionValues(Section);
  }
  Ini.ReadString("HTTP", "MaxResponseSizeMB", "");
  Ini.WriteString("SERVER", "Name", "value");
  FUZZ_CHECK(Ini.ReadString("SERVER", "Name", "") == "value");
  for (const std::string& Line : SplitTextLines(Text)) {
    std::string Name, Value;
    SplitNameValue(Line, Name, Value);
  }
  return 0;
}
