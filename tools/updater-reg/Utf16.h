// UTF-8 and UTF-16LE conversions for the string values of registry export files,
// which hold expandable strings as UTF-16LE bytes. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The UTF-16LE bytes of UTF-8 text, without terminator. Raises EConvertError when
// the text is not valid UTF-8.
std::vector<uint8_t> Utf8ToUtf16Le(const std::string& AText);
// UTF-8 text of UTF-16LE bytes. Raises EConvertError for an odd number of bytes or
// an unpaired surrogate.
std::string Utf16LeToUtf8(const uint8_t* AData, size_t ASize);
