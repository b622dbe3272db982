/*
 * Converts between the updater's UTF-8 and UTF-16 texts and omniORB's wide strings, with the UTF-8
 * functions going through the UTF-16 ones.
 */
#include "CorbaWide.h"

#include "server/ComBase.h"

CORBA::WChar* CorbaWideFromUtf16(std::u16string_view AText) {
  std::wstring Points;
  Points.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) Points += static_cast<wchar_t>(NextUtf16CodePoint(AText, I));
  return CORBA::wstring_dup(Points.c_str());
}

CORBA::WChar* CorbaWideFromUtf8(std::string_view AText) { return CorbaWideFromUtf16(Utf8ToUtf16(AText)); }

std::u16string Utf16FromCorbaWide(const CORBA::WChar* AText) {
  std::u16string Result;
  if (!AText) return Result;
  for (; *AText; ++AText) {
    auto Code = static_cast<char32_t>(*AText);
    // Surrogate values and values above 0x10FFFF have no UTF-16 form: 0xD800 and 0x110000 both
    // become U+FFFD.
    if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
    AppendUtf16(Result, Code);
  }
  return Result;
}

std::string Utf8FromCorbaWide(const CORBA::WChar* AText) { return Utf16ToUtf8(Utf16FromCorbaWide(AText)); }
