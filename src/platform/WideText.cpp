/*
 * Converts in two passes, the first asking for the length and the second filling a string of
 * exactly that size.
 */
#include "WideText.h"

#include <windows.h>

std::wstring Utf8ToWide(const std::string& AText) {
  // A length of 0 is an error for the API, so empty text is answered here.
  if (AText.empty()) return {};
  int Length = MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), nullptr, 0);
  std::wstring Result(static_cast<size_t>(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), Result.data(), Length);
  return Result;
}

std::string WideToUtf8(const std::wstring& AText) {
  if (AText.empty()) return {};
  int Length = WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string Result(static_cast<size_t>(Length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), Result.data(), Length, nullptr,
                      nullptr);
  return Result;
}

// Null gives an empty string; other text is read up to its terminator.
std::string WideToUtf8(const wchar_t* AText) { return AText ? WideToUtf8(std::wstring(AText)) : std::string(); }
