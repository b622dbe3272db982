// The MD5 digest of a byte string (OpenSSL's libcrypto on POSIX, CNG on Windows).
// Stateless; any thread may call it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The 16 bytes of the MD5 digest; raises Exception when the system cannot make one.
std::array<uint8_t, 16> Md5Digest(const std::string& ABytes);
