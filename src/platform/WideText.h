// Conversions between the program's UTF-8 text and the UTF-16 of the Windows API,
// used at the boundary of every Win32 call of the platform layer. Stateless; any
// thread may call them.
#pragma once

#include <string>

// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& AText);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& AText);
std::string WideToUtf8(const wchar_t* AText);
