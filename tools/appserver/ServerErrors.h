// The failures that the server reports inside an answer: "error:" documents (root
// ERROR, code, MESSAGE/ALTERMSG/PARAMS in CDATA, optional IGNORE_PARAMS), plain
// "NERIM-" texts, and the exception by which a handler refuses a request.
// Stateless; any thread.
#pragma once

#include <string>

#include "platform/SysExceptions.h"

// Error codes that the server gives.
inline constexpr int SessionLostCode = 8;      // unknown or closed session
inline constexpr int BadTrustCode = 403;       // request without a valid TRUST_CODE
inline constexpr int BadRequestCode = 400;     // a request the server cannot read
inline constexpr int NotFoundCode = 404;       // a file or job that does not exist
inline constexpr int LoginFailedCode = 401;    // wrong login or password

// One error document: the answer text is "error:" followed by it.
struct TServerErrorDoc {
  TServerErrorDoc() = default;
  TServerErrorDoc(int ACode, std::string AMessage) : Code(ACode), Message(std::move(AMessage)) {}

  int Code = -1;
  std::string Message;
  std::string AlterMsg;
  std::string Params;
  bool Ignorable = false;      // writes IGNORE_PARAMS
  std::string IgnoreParam;     // PARAM of the one IGNORE_PARAMS entry (CODE = Code)
};

// The serialised ERROR document (no "error:" in front).
std::string ErrorDocumentText(const TServerErrorDoc& AError);
// "error:" followed by the document.
std::string ErrorAnswer(const TServerErrorDoc& AError);
// "NERIM-" with the code in four digits, a blank and the text.
std::string NerimAnswer(int ACode, const std::string& AText);
// True for an answer that reports a failure ("error:", "exception:", "NERIM-").
bool IsFailureAnswer(const std::string& AAnswer);

// Raised by a handler that refuses a request; the dispatcher answers with the
// error document.
class EServerRefusal : public Exception {
 public:
  explicit EServerRefusal(TServerErrorDoc AError) : Exception(AError.Message), FError(std::move(AError)) {}
  EServerRefusal(int ACode, const std::string& AMessage) : EServerRefusal(TServerErrorDoc{ACode, AMessage}) {}
  const char* ClassName() const override { return "EServerRefusal"; }
  const TServerErrorDoc& Error() const { return FError; }

 private:
  TServerErrorDoc FError;
};
