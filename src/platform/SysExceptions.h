// The platform's exception classes: the general exception with a class name and a
// message (what the run log writes), and the specific kinds that the system's units
// raise or catch (silent abort, system error, file open, conversion, argument, registry).
// Plain value objects; any thread may create and throw them.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string AMessage) { FMessage = std::move(AMessage); }
  // The class name, as the run log prints it in front of the message.
  virtual const char* ClassName() const { return "Exception"; }

 private:
  std::string FMessage;
};

#define UPDATER_EXCEPTION_CLASS(Name, Base)          \
  class Name : public Base {                         \
   public:                                           \
    using Base::Base;                                \
    const char* ClassName() const override { return #Name; } \
  }

// Ends an operation without any message; the top level swallows it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  const char* ClassName() const override { return "EAbort"; }
};

// The stop of an update run because the user's session is ending: a silent abort
// of its own, so that every handler of the silent abort lets it pass without a
// message. Raised at a run's safe points, and by a request to the server that gives
// up when a signal that ends the session arrives while it waits.
class ERunStopped : public EAbort {
 public:
  ERunStopped() { SetMessage("Update stopped: the session is ending"); }
  const char* ClassName() const override { return "ERunStopped"; }
};

// A failed operating-system call, with the system's error code.
class EOSError : public Exception {
 public:
  EOSError(int ACode, std::string AMessage) : Exception(std::move(AMessage)), FErrorCode(ACode) {}
  int ErrorCode() const { return FErrorCode; }
  const char* ClassName() const override { return "EOSError"; }

 private:
  int FErrorCode;
};

UPDATER_EXCEPTION_CLASS(EFOpenError, Exception);
// A file that could not be made or written, with the system's error code.
UPDATER_EXCEPTION_CLASS(EFCreateError, EOSError);
UPDATER_EXCEPTION_CLASS(EWriteError, EOSError);
// A condition that the program's own logic relies on did not hold.
UPDATER_EXCEPTION_CLASS(EAssertionFailed, Exception);
UPDATER_EXCEPTION_CLASS(EConvertError, Exception);
UPDATER_EXCEPTION_CLASS(EArgumentException, Exception);
UPDATER_EXCEPTION_CLASS(ERangeError, Exception);
// A file mask that cannot be read (a set that is not closed, a range without start).
UPDATER_EXCEPTION_CLASS(EMaskException, Exception);
// A registry operation that failed: a value of another type than the one read, a
// missing value, a write through a key opened for reading, a database error.
UPDATER_EXCEPTION_CLASS(ERegistryException, Exception);

// The class name of any exception: ours report their own, others are "Exception".
inline const char* ExceptionClassName(const std::exception& E) {
  if (auto* Own = dynamic_cast<const Exception*>(&E)) return Own->ClassName();
  return "Exception";
}

// A COM error without a result code (a class name that is not registered).
UPDATER_EXCEPTION_CLASS(EOleError, Exception);

// A failed COM call, with its HRESULT (negative for failures).
class EOleSysError : public EOleError {
 public:
  EOleSysError(int AErrorCode, std::string AMessage) : EOleError(std::move(AMessage)), FErrorCode(AErrorCode) {}
  int ErrorCode() const { return FErrorCode; }
  const char* ClassName() const override { return "EOleSysError"; }

 private:
  int FErrorCode;
};

// A failed call of a component object that said why: its own message with the
// call's result code.
UPDATER_EXCEPTION_CLASS(EOleException, EOleSysError);
