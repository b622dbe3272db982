// The failures of the library's operations: the message of the last failed call on
// the calling thread (what IErrorText gives), the exception that carries a result
// code and a message inside the library, and the guard that turns whatever an
// operation raises into a result code and that message. Thread-safe: the message
// is kept per thread.
#pragma once

#include <stdexcept>
#include <string>

#include "server/ComBase.h"

// A failure with its result code and message (UTF-8).
class ECallFailure : public std::runtime_error {
 public:
  ECallFailure(HRESULT AResult, const std::string& AMessage) : std::runtime_error(AMessage), FResult(AResult) {}
  explicit ECallFailure(const std::string& AMessage) : ECallFailure(E_FAIL, AMessage) {}
  HRESULT Result() const { return FResult; }

 private:
  HRESULT FResult;
};

// Keeps the message for the calling thread and gives AResult.
HRESULT FailWith(HRESULT AResult, const std::string& AMessage);
// The message of the calling thread's last failure ("" when none).
const std::string& LastErrorText();
// The message as a wide text made with the task allocator (IErrorText::GetErrorText).
HRESULT GiveLastErrorText(char16_t** AText);

// The result and message of the exception being handled: ECallFailure as it is,
// a server refusal's message unchanged, CORBA exceptions by name, memory
// exhaustion as E_OUTOFMEMORY. Call only inside a catch block.
HRESULT FailWithCurrentException();

// Runs AOperation; S_OK, or the failure of what it raised.
template <class F>
HRESULT GuardedCall(F&& AOperation) {
  try {
    AOperation();
    return S_OK;
  } catch (...) {
    return FailWithCurrentException();
  }
}

// A wide text passed in as UTF-8; nullptr counts as empty.
inline std::string TextArg(const char16_t* AText) { return WideToUtf8(AText); }
// Checks an out parameter; raises E_POINTER for nullptr.
template <class T>
T* OutArg(T* APointer) {
  if (!APointer) throw ECallFailure(E_POINTER, "Не передан адрес результата");
  return APointer;
}
// A wide text given out (made with the task allocator).
char16_t* GiveText(const std::string& AText);
