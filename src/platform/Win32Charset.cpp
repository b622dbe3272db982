/*
 * Converts text between UTF-8 and a named character set, with UTF-16 as the middle step.
 * CodePageOf turns the name into a code page that both directions branch on; UTF-8 and names it
 * does not know leave the bytes unchanged, without an error. Big-endian UTF-16 is handled by
 * swapping bytes around the little-endian conversion.
 */
#include "Charset.h"

#include <windows.h>

#include <cstdlib>
#include <utility>

#include "WideText.h"

namespace {
constexpr UINT Utf16LECodePage = 1200;
constexpr UINT Utf16BECodePage = 1201;  // which the conversion functions do not take

// The bytes of each UTF-16 unit swapped: big-endian to little-endian and back.
std::string SwapUnits(std::string AText) {
  // The bound stops before an odd last byte, which stays in place.
  for (size_t I = 0; I + 1 < AText.size(); I += 2) std::swap(AText[I], AText[I + 1]);
  return AText;
}

bool IsUtf8Name(const std::string& AName) {
  return AName == "UTF-8" || AName == "utf-8" || AName == "UTF8" || AName == "utf8";
}

// The code page that a character set name stands for ("CP1251", "windows-1251",
// "UTF-16LE", "UTF-16BE"), 0 when the name is not one of these.
UINT CodePageOf(const std::string& AName) {
  if (IsUtf8Name(AName)) return CP_UTF8;
  if (AName == "UTF-16LE" || AName == "utf-16le" || AName == "UTF-16" || AName == "utf-16") return Utf16LECodePage;
  if (AName == "UTF-16BE" || AName == "utf-16be") return Utf16BECodePage;
  if (AName.rfind("ISO-8859-", 0) == 0 || AName.rfind("iso-8859-", 0) == 0) {
    char* End = nullptr;
    // Skips the 9 characters of the prefix: ISO-8859-5 gives 5 and so page 28595. A suffix that is
    // missing, has trailing letters or lies outside 1 to 15 is refused.
    unsigned long Part = std::strtoul(AName.c_str() + 9, &End, 10);
    if (*End == '\0' && Part >= 1 && Part <= 15) return static_cast<UINT>(28590 + Part);  // ISO 8859-n
  }
  for (const char* Prefix : {"CP", "cp", "windows-", "WINDOWS-"}) {
    std::string P = Prefix;
    if (AName.rfind(P, 0) == 0 && AName.size() > P.size()) {
      char* End = nullptr;
      unsigned long Page = std::strtoul(AName.c_str() + P.size(), &End, 10);
      // The whole rest must be a number: CP1251 gives 1251, while CP1251x falls through to 0.
      if (*End == '\0' && IsValidCodePage(static_cast<UINT>(Page))) return static_cast<UINT>(Page);
    }
  }
  return 0;
}
}  // namespace

std::string LocaleCharset() {
  UINT Page = GetACP();
  // Written in a form that CodePageOf reads back: page 1251 becomes CP1251.
  return Page == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(Page);
}

std::string Utf8ToCharset(const std::string& AText, const std::string& ACharset) {
  UINT Page = CodePageOf(ACharset);
  if (Page == 0 || Page == CP_UTF8) return AText;
  if (Page == Utf16BECodePage) return SwapUnits(Utf8ToCharset(AText, "UTF-16LE"));
  std::wstring Wide = Utf8ToWide(AText);
  if (Page == Utf16LECodePage)
    return std::string(reinterpret_cast<const char*>(Wide.data()), Wide.size() * sizeof(wchar_t));
  if (Wide.empty()) return {};
  // Characters that the target page lacks are written as a question mark, so the result may not
  // convert back to the same text.
  int Length = WideCharToMultiByte(Page, 0, Wide.data(), static_cast<int>(Wide.size()), nullptr, 0, "?", nullptr);
  std::string Result(static_cast<size_t>(Length), '\0');
  WideCharToMultiByte(Page, 0, Wide.data(), static_cast<int>(Wide.size()), Result.data(), Length, "?", nullptr);
  return Result;
}

std::string CharsetToUtf8(const std::string& AText, const std::string& ACharset) {
  UINT Page = CodePageOf(ACharset);
  if (Page == 0 || Page == CP_UTF8) return AText;
  if (Page == Utf16BECodePage) return CharsetToUtf8(SwapUnits(AText), "UTF-16LE");
  std::wstring Wide;
  if (Page == Utf16LECodePage) {
    // 5 bytes give two whole units here, and the fifth is replaced by the question mark below.
    Wide.assign(reinterpret_cast<const wchar_t*>(AText.data()), AText.size() / 2);
    if (AText.size() % 2) Wide += L'?';  // half a unit at the end
  } else if (!AText.empty()) {
    int Length = MultiByteToWideChar(Page, 0, AText.data(), static_cast<int>(AText.size()), nullptr, 0);
    Wide.resize(static_cast<size_t>(Length));
    MultiByteToWideChar(Page, 0, AText.data(), static_cast<int>(AText.size()), Wide.data(), Length);
  }
  return WideToUtf8(Wide);
}
