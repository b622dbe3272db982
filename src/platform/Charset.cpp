#include "Charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <algorithm>
#include <cstring>

namespace {

bool IsUtf8Name(const std::string& AName) {
  return AName == "UTF-8" || AName == "utf-8" || AName == "UTF8" || AName == "utf8";
}

// Advances over one UTF-8 sequence (or one bad byte) without converting it.
size_t Utf8SequenceLength(unsigned char ALead) {
  if (ALead < 0x80) return 1;
  if ((ALead & 0xE0) == 0xC0) return 2;
  if ((ALead & 0xF0) == 0xE0) return 3;
  if ((ALead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string LocaleCharset() {
  // Ask for the environment's locale without changing the program's own.
  locale_t Locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!Locale) return "UTF-8";
  std::string Name = nl_langinfo_l(CODESET, Locale);
  freelocale(Locale);
  if (Name.empty() || Name == "ANSI_X3.4-1968") return "UTF-8";
  return Name;
}

std::string Utf8ToCharset(const std::string& AText, const std::string& ACharset) {
  if (IsUtf8Name(ACharset)) return AText;
  iconv_t Cd = iconv_open(ACharset.c_str(), "UTF-8");
  if (Cd == reinterpret_cast<iconv_t>(-1)) return AText;
  std::string Result;
  Result.reserve(AText.size());
  char* In = const_cast<char*>(AText.data());
  size_t InLeft = AText.size();
  char Buffer[4096];
  while (InLeft > 0) {
    char* Out = Buffer;
    size_t OutLeft = sizeof Buffer;
    size_t Rc = iconv(Cd, &In, &InLeft, &Out, &OutLeft);
    Result.append(Buffer, static_cast<size_t>(Out - Buffer));
    if (Rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: a character the set cannot hold, or broken UTF-8.
    size_t Skip = std::min(InLeft, Utf8SequenceLength(static_cast<unsigned char>(*In)));
    In += Skip;
    InLeft -= Skip;
    Result += '?';
  }
  iconv_close(Cd);
  return Result;
}
