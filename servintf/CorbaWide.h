// Wide texts of the remote services: omniORB holds a wide string as wchar_t code
// points (UTF-32 here) and sends it as UTF-16; the updater's texts are UTF-8 and
// UTF-16. Conversions for both sides of the connection; stateless, any thread.
#pragma once

#include <omniORB4/CORBA.h>

#include <string>
#include <string_view>

// A new wide string (CORBA::wstring_alloc) of a UTF-8 text; the caller owns it
// (give it to a CORBA::WString_var or an out value).
CORBA::WChar* CorbaWideFromUtf8(std::string_view AText);
// A new wide string of a UTF-16 text.
CORBA::WChar* CorbaWideFromUtf16(std::u16string_view AText);
// The text of a wide string (nullptr counts as empty); a code point out of range
// becomes U+FFFD.
std::string Utf8FromCorbaWide(const CORBA::WChar* AText);
std::u16string Utf16FromCorbaWide(const CORBA::WChar* AText);
