// The request protocol of the application server over HTTP: every request is a POST
// that names its operation ("method") and session ("sessionid") either as form
// fields or, for a raw body, as the two header lines; bodies and answers may travel
// packed ("gzipv2" and a gzip member). Stateless functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/SysExceptions.h"

// A request that breaks the protocol (no method, a session id that is not a number,
// a packed body that does not unpack). The server answers it with status 400.
UPDATER_EXCEPTION_CLASS(EBadRequest, Exception);

// The protocol's view of one HTTP request.
struct TProtocolRequest {
  std::string Method;     // "job_process", "job_start", ...
  int64_t SessionID = 0;
  bool Raw = false;       // the body was the task itself (headers carried the rest)
  bool Packed = false;    // the body arrived packed
  std::map<std::string, std::string> Fields;  // form fields; a raw body is "task"
};

// Decodes "%XX" escapes and "+" (a blank); a broken escape stays as it is.
std::string PercentDecode(const std::string& AText);

// The fields of an "application/x-www-form-urlencoded" body, names and values
// decoded; a later field of the same name replaces an earlier one.
std::map<std::string, std::string> ParseFormBody(const std::string& ABody);

// Reads a request from its content type, its "method" and "sessionid" header values
// (empty when absent) and its body. A body of type "application/octet-stream" is
// raw and unpacked when it carries the marker; any other body is a form.
// Raises EBadRequest as described above.
TProtocolRequest ParseProtocolRequest(const std::string& AContentType, const std::string& AMethodHeader,
                                      const std::string& ASessionHeader, const std::string& ABody);

// Turns the answer text into the answer bytes in place: packed when APackAll, or
// when AZip and the text is longer than the packing threshold; otherwise the text
// stays as it is. True when it was packed.
bool PackAnswer(std::string& AText, bool AZip, bool APackAll);

// A field of a log line: names come from requests, so control characters and
// blanks become "?" and the line stays one line; an empty one is "-".
std::string LogField(const std::string& AText);
