// The character set of the run log (the ANSI code page of Windows): the locale's
// character set. Texts in memory are UTF-8.
#pragma once

#include <cstddef>
#include <string>

// The character set of the user's locale (LC_CTYPE from the environment), for
// example "UTF-8" or "CP1251". The plain C/POSIX locale, which names no character
// set of its own, counts as UTF-8.
std::string LocaleCharset();

// Converts UTF-8 text to the character set; a character that the set cannot hold
// becomes '?', and a byte that is not valid UTF-8 as well. UTF-8 comes back as it is.
std::string Utf8ToCharset(const std::string& AText, const std::string& ACharset);

// Converts text in the character set (for example "CP1251", "UTF-16LE") to UTF-8; a
// byte sequence that the set does not define becomes '?'. An unknown set name
// leaves the text as it is.
std::string CharsetToUtf8(const std::string& AText, const std::string& ACharset);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& AText);

// The length of the UTF-8 sequence that the lead byte begins (1 for a byte that
// begins none), to pass over a sequence without converting it.
size_t Utf8SequenceLength(unsigned char ALead);
