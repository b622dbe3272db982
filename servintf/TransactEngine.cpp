/*
 * Runs each operation inside GuardedCall: the out pointers go through OutArg first, then Call
 * makes the remote call with the current session id, and the answer is converted last. ProcessTask
 * and ProcessJob reach the same remote ProcessJob, just as FetchTask and FetchJob share the remote
 * FetchJob; they differ only in whether the caller exchanges text or raw bytes. The helpers throw
 * on bad input or failed allocation, so they must be called within GuardedCall.
 */
#include "TransactEngine.h"

#include <climits>
#include <cstring>
#include <new>

#include "AnyToVariant.h"
#include "CorbaWide.h"

namespace {

// The caller's bytes as a sequence that borrows them (no copy).
ServIntf::Bytes BorrowedBytes(int32_t ALength, const void* AData) {
  // A null pointer is accepted with length 0. A negative length must stop here, since the cast
  // below would turn -1 into 4294967295.
  if (ALength < 0 || (ALength > 0 && !AData)) throw ECallFailure(E_INVALIDARG, "Неверный буфер задания");
  auto* Data = static_cast<CORBA::Octet*>(const_cast<void*>(AData));
  // The last argument, false, leaves ownership with the caller, so the sequence never frees the
  // bytes and they must outlive it.
  return ServIntf::Bytes(static_cast<CORBA::ULong>(ALength), static_cast<CORBA::ULong>(ALength), Data, false);
}

// Gives the result bytes in a buffer made with the task allocator.
void GiveBytes(const ServIntf::Bytes& ABytes, int32_t* AResultLength, void** AResult) {
  // The sequence length is unsigned 32-bit but is given back as int32_t; anything above 2147483647
  // would come out negative.
  if (ABytes.length() > static_cast<CORBA::ULong>(INT32_MAX)) throw ECallFailure("Ответ сервера больше 2 ГиБ");
  void* Buffer = CoTaskMemAlloc(ABytes.length());
  if (!Buffer) throw std::bad_alloc();
  // An empty sequence may have a null buffer, which memcpy must not be given. The out values are
  // set only after the copy, so no failure here leaves a half-filled result.
  if (ABytes.length() > 0) std::memcpy(Buffer, ABytes.get_buffer(), ABytes.length());
  *AResult = Buffer;
  *AResultLength = static_cast<int32_t>(ABytes.length());
}

// The result bytes (UTF-8) as a wide text.
char16_t* GiveBytesAsText(const ServIntf::Bytes& ABytes) {
  // The bytes carry no terminator, so the view takes its end from the sequence length.
  std::string_view Text(reinterpret_cast<const char*>(ABytes.get_buffer()), ABytes.length());
  char16_t* Result = SysAllocString(Utf8ToUtf16(Text));
  if (!Result) throw std::bad_alloc();
  return Result;
}

}  // namespace

HRESULT TTransactEngine::QueryInterface(const TGUID& AIID, void** AObject) {
  return AnswerQuery<ITransactEngine, IService, IDispatch, ITransactEngineEx, IErrorText>(this, AIID, AObject);
}

HRESULT TTransactEngine::ProcessTask(const char16_t* ATask, char16_t** AResult) {
  return GuardedCall([&] {
    OutArg(AResult);
    std::string Task = TextArg(ATask);
    ServIntf::Bytes_var Result;
    // Bytes points into Task, so Task has to stay alive and unchanged until the remote call
    // returns.
    ServIntf::Bytes Bytes = BorrowedBytes(static_cast<int32_t>(Task.size()), Task.data());
    Call([&](ServIntf::TransactEngine_ptr AEngine) { Result = AEngine->ProcessJob(SessionID(), Bytes); });
    *AResult = GiveBytesAsText(Result.in());
  });
}

HRESULT TTransactEngine::StartJob(const char16_t* ATask, int32_t* AJobID) {
  return GuardedCall([&] {
    OutArg(AJobID);
    // A null task is sent as an empty text. Unlike ProcessTask, the text travels as a CORBA wide
    // string, not as bytes.
    CORBA::WString_var Task = CorbaWideFromUtf16(ATask ? std::u16string_view(ATask) : std::u16string_view());
    Call([&](ServIntf::TransactEngine_ptr AEngine) { *AJobID = AEngine->StartJob(SessionID(), Task.in()); });
  });
}

HRESULT TTransactEngine::FetchTask(int32_t AJobID, char16_t** AResult) {
  return GuardedCall([&] {
    OutArg(AResult);
    ServIntf::Bytes_var Result;
    Call([&](ServIntf::TransactEngine_ptr AEngine) { Result = AEngine->FetchJob(SessionID(), AJobID); });
    *AResult = GiveBytesAsText(Result.in());
  });
}

HRESULT TTransactEngine::GetJobStatus(int32_t AJobID, VARIANT* AStatus) {
  return GuardedCall([&] {
    OutArg(AStatus);
    CORBA::Any_var Status;
    Call([&](ServIntf::TransactEngine_ptr AEngine) { Status = AEngine->GetJobStatus(SessionID(), AJobID); });
    // VariantInit marks the variant empty without freeing what it held, so a caller reusing one
    // must clear it first.
    VariantInit(AStatus);
    AnyToVariant(Status.in(), AStatus);
  });
}

HRESULT TTransactEngine::CancelJob(int32_t AJobID, int16_t* ACancelled) {
  return GuardedCall([&] {
    OutArg(ACancelled);
    // The answer goes out as a COM boolean, where true is -1 (all bits set) and not 1.
    CORBA::Boolean Cancelled = false;
    Call([&](ServIntf::TransactEngine_ptr AEngine) { Cancelled = AEngine->CancelJob(SessionID(), AJobID); });
    *ACancelled = Cancelled ? -1 : 0;
  });
}

HRESULT TTransactEngine::ProcessJob(int32_t ALength, const void* AData, int32_t* AResultLength, void** AResult) {
  return GuardedCall([&] {
    OutArg(AResultLength);
    OutArg(AResult);
    ServIntf::Bytes Task = BorrowedBytes(ALength, AData);
    ServIntf::Bytes_var Result;
    Call([&](ServIntf::TransactEngine_ptr AEngine) { Result = AEngine->ProcessJob(SessionID(), Task); });
    GiveBytes(Result.in(), AResultLength, AResult);
  });
}

HRESULT TTransactEngine::FetchJob(int32_t AJobID, int32_t* AResultLength, void** AResult) {
  return GuardedCall([&] {
    OutArg(AResultLength);
    OutArg(AResult);
    ServIntf::Bytes_var Result;
    // The bytes pass through unconverted, so a packed or binary result survives here, while
    // FetchTask would read it as UTF-8.
    Call([&](ServIntf::TransactEngine_ptr AEngine) { Result = AEngine->FetchJob(SessionID(), AJobID); });
    GiveBytes(Result.in(), AResultLength, AResult);
  });
}
