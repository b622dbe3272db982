// A new file that only its owner may read or write, for secrets such as a private
// key: made exclusively (never over an existing file or through a link) with mode
// 0600 from the start, so there is no moment when others could open it.
#pragma once

#include <string>

// Raises ETrustError naming the file and the system's reason.
void WritePrivateFile(const std::string& APath, const std::string& AData);
