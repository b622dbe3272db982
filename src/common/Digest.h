// Message digests of byte strings (MD5, for the password digest and the request check
// value of server jobs), written as hexadecimal text. Stateless; any thread.
#pragma once

#include <string>

// The 32 hexadecimal digits of the MD5 digest of the bytes, upper- or lower-case.
std::string MD5Hex(const std::string& ABytes, bool AUpperCase);
