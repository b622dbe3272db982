#include "Charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

bool IsUtf8Name(const std::string& AName) {
  return AName == "UTF-8" || AName == "utf-8" || AName == "UTF8" || AName == "utf8";
}

// Converts between two sets with iconv; where the input holds a sequence that cannot
// be converted, ASkip tells how many bytes to pass over, and '?' takes its place.
template <typename TSkip>
std::string Convert(const std::string& AText, const std::string& AFrom, const std::string& ATo, TSkip ASkip) {
  iconv_t Cd = iconv_open(ATo.c_str(), AFrom.c_str());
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
    // EILSEQ or EINVAL: a character the target cannot hold, or a broken sequence.
    size_t Skip = std::min(InLeft, static_cast<size_t>(ASkip(In)));
    In += Skip;
    InLeft -= Skip;
    Result += '?';
  }
  iconv_close(Cd);
  return Result;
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
  return Convert(AText, "UTF-8", ACharset, [](const char* AIn) {
    return Utf8SequenceLength(static_cast<unsigned char>(*AIn));
  });
}

std::string CharsetToUtf8(const std::string& AText, const std::string& ACharset) {
  if (IsUtf8Name(ACharset)) return AText;
  // A two-byte unit is the smallest step in UTF-16; any other set steps byte by byte.
  size_t Unit = ACharset.rfind("UTF-16", 0) == 0 || ACharset.rfind("utf-16", 0) == 0 ? 2 : 1;
  return Convert(AText, ACharset, "UTF-8", [Unit](const char*) { return Unit; });
}
