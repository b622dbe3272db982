// The character set of the run log (the ANSI code page of Windows): the locale's
// character set. Texts in memory are UTF-8.
#pragma once

#include <string>

// The character set of the user's locale (LC_CTYPE from the environment), for
// example "UTF-8" or "CP1251". The plain C/POSIX locale, which names no character
// set of its own, counts as UTF-8.
std::string LocaleCharset();

// Converts UTF-8 text to the character set; a character that the set cannot hold
// becomes '?', and a byte that is not valid UTF-8 as well. UTF-8 comes back as it is.
std::string Utf8ToCharset(const std::string& AText, const std::string& ACharset);
