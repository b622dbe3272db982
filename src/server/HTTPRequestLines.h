// The pieces of a request and of its answer that every HTTP back-end builds or reads
// the same way, whatever carries the bytes: the custom header lines, the method token,
// the proxy port, the reason phrase of a status line and the texts of the time-outs.
// Plain functions; any thread may call them.
#pragma once

#include <string>
#include <vector>

#include "server/HTTPClient.h"
#include "server/HTTPHeaders.h"

// The reason phrase of a status line ("Internal Server Error" of
// "HTTP/1.1 500 Internal Server Error"); "" when it has none.
std::string ReasonPhrase(const std::string& AStatusLine);

// A proxy port text as a number: 80 when it is empty, not a number, or no port.
long ProxyPortNumber(const std::string& APort);

// The custom header lines (name=value) as request header lines (Name: value); lines
// without a name are left out. Raises EArgumentException for a line that holds a CR
// or LF, which would end the header early and start another.
std::vector<std::string> CustomHeaderLines(const TfxHttpHeaders* AHeaders);

// Whether the text is a request method token (letters, digits and !#$%&'*+-.^_`|~).
bool IsMethodToken(const std::string& AMethod);

// The message of a request that timed out, in Russian: what did not come in time
// (the connection when AConnected is false; otherwise any answer, or, when
// ATrickled, an answer faster than a byte a second), the seconds and the URL.
std::string TimeoutText(bool AConnected, bool ATrickled, const TfxHttpLimits& ALimits,
                        const std::string& AURL);
