#include "CorbaWide.h"

#include "server/ComBase.h"

CORBA::WChar* CorbaWideFromUtf16(std::u16string_view AText) {
  std::wstring Points;
  Points.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    char32_t Code = AText[I];
    if (Code >= 0xD800 && Code <= 0xDBFF && I + 1 < AText.size() && AText[I + 1] >= 0xDC00 &&
        AText[I + 1] <= 0xDFFF) {
      Code = 0x10000 + ((Code - 0xD800) << 10) + (AText[I + 1] - 0xDC00);
      ++I;
    } else if (Code >= 0xD800 && Code <= 0xDFFF) {
      Code = 0xFFFD;
    }
    Points += static_cast<wchar_t>(Code);
  }
  return CORBA::wstring_dup(Points.c_str());
}

CORBA::WChar* CorbaWideFromUtf8(std::string_view AText) { return CorbaWideFromUtf16(Utf8ToUtf16(AText)); }

std::u16string Utf16FromCorbaWide(const CORBA::WChar* AText) {
  std::u16string Result;
  if (!AText) return Result;
  for (; *AText; ++AText) {
    auto Code = static_cast<uint32_t>(*AText);
    if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
    if (Code >= 0x10000) {
      Result += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      Result += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
    } else {
      Result += static_cast<char16_t>(Code);
    }
  }
  return Result;
}

std::string Utf8FromCorbaWide(const CORBA::WChar* AText) { return Utf16ToUtf8(Utf16FromCorbaWide(AText)); }
