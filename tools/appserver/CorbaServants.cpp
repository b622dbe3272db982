/*
 * Turns each CORBA operation into a TProtocolRequest, runs it through the server and converts the
 * answer text to what the operation returns: bytes, an Any with a wide string, or a number. Run is
 * the common gate, where a status other than 200 becomes a ServerRefusal. Ping and NumberAfter
 * also refuse answers that come with 200 but report a failure or lack the number. The servants
 * hold only a reference to the server, so calls running at once share no state here.
 */
#include "CorbaServants.h"

#include <cstring>

#include "CorbaWide.h"
#include "ServerErrors.h"
#include "common/CompressionUtils.h"

namespace {

[[noreturn]] void Refuse(const std::string& AText) {
  CORBA::WString_var Message = CorbaWideFromUtf8(AText);
  throw ServIntf::ServerRefusal(Message.in());
}

TProtocolRequest Request(const char* AMethod, CORBA::Long ASessionID) {
  TProtocolRequest Result;
  Result.Method = AMethod;
  Result.SessionID = ASessionID;
  Result.Raw = true;
  return Result;
}

// Request fields hold text, so the job number travels in decimal: 42 becomes "42".
TProtocolRequest JobRequest(const char* AMethod, CORBA::Long ASessionID, CORBA::Long AJobID) {
  TProtocolRequest Result = Request(AMethod, ASessionID);
  Result.Fields["job_id"] = std::to_string(AJobID);
  return Result;
}

// The answer text of a request; refused when the HTTP front would answer with
// another status than 200.
TOperationAnswer Run(TAppServer& AServer, const TProtocolRequest& ARequest, size_t ASize) {
  // ASize is the payload's byte count: the UTF-8 length for text, the length as received for
  // ProcessJob, and 0 for calls that carry only ids.
  TOperationAnswer Answer = AServer.RunRequest(ARequest, ASize);
  if (Answer.Status != 200) Refuse(Answer.Text);
  return Answer;
}

// The answer as bytes, packed as the HTTP answer body would be.
ServIntf::Bytes* AnswerBytes(TAppServer& AServer, TOperationAnswer AAnswer) {
  // AAnswer is this function's own copy, and the length is taken after packing because packing can
  // change it.
  AServer.PackBytes(AAnswer.Text, AAnswer.Zip);
  auto Length = static_cast<CORBA::ULong>(AAnswer.Text.size());
  // The sequence built below takes the buffer over (its last argument is true) and frees it with
  // freebuf, so the memory has to come from allocbuf.
  CORBA::Octet* Buffer = ServIntf::Bytes::allocbuf(Length);
  if (Length > 0) std::memcpy(Buffer, AAnswer.Text.data(), Length);
  return new ServIntf::Bytes(Length, Length, Buffer, true);
}

CORBA::Any* AnswerAny(const std::string& AText) {
  auto* Result = new CORBA::Any;
  // Insertion through the const pointer copies the string, so Text still frees its own.
  CORBA::WString_var Text = CorbaWideFromUtf8(AText);
  *Result <<= Text.in();
  return Result;
}

// The number after APrefix up to the next quote; refused with the answer when the
// answer does not carry one (an error answer).
long NumberAfter(const std::string& AAnswer, const std::string& APrefix) {
  size_t Start = AAnswer.find(APrefix);
  // Searching backwards from position 0 tests only the beginning of the answer. With the prefix
  // job_id=" an answer <JOB job_id="17"/> gives 17, as stol stops at the closing quote.
  if (AAnswer.rfind("<JOB ", 0) != 0 || Start == std::string::npos) Refuse(AAnswer);
  try {
    return std::stol(AAnswer.substr(Start + APrefix.size()));
  } catch (const std::exception&) {
    // Reached when no digits follow the prefix or the number does not fit a long. Refuse never
    // returns, so no value is needed after it.
    Refuse(AAnswer);
  }
}

}  // namespace

void TSessionProviderServant::Ping(CORBA::Long session_id) {
  TOperationAnswer Answer = Run(FServer, Request("session_ping", session_id), 0);
  // The operation has no result, so an exception is the only way to tell the client of a failure
  // that came with status 200.
  if (IsFailureAnswer(Answer.Text)) Refuse(Answer.Text);
}

CORBA::Any* TDataSetProviderServant::GetMetadata(CORBA::Long session_id, const CORBA::WChar* provider_name) {
  TProtocolRequest Call = Request("get_metadata", session_id);
  Call.Fields["provider_name"] = Utf8FromCorbaWide(provider_name);
  return AnswerAny(Run(FServer, Call, Call.Fields["provider_name"].size()).Text);
}

ServIntf::Bytes* TTransactEngineServant::ProcessJob(CORBA::Long session_id, const ServIntf::Bytes& task) {
  TProtocolRequest Call = Request("job_process", session_id);
  std::string Task(reinterpret_cast<const char*>(task.get_buffer()), task.length());
  // Looked at before unpacking, which works on Task in place.
  Call.Packed = HasGzipMarker(Task);
  try {
    DecompressIfMarked(Task);
  } catch (const std::exception& E) {  // damaged, or larger than allowed
    Refuse(std::string("packed body does not unpack: ") + E.what());
  }
  Call.Fields["task"] = std::move(Task);
  // The size handed on is that of the task as it arrived, not of the unpacked text.
  return AnswerBytes(FServer, Run(FServer, Call, task.length()));
}

CORBA::Long TTransactEngineServant::StartJob(CORBA::Long session_id, const CORBA::WChar* task) {
  TProtocolRequest Call = Request("job_start", session_id);
  Call.Fields["task"] = Utf8FromCorbaWide(task);
  TOperationAnswer Answer = Run(FServer, Call, Call.Fields["task"].size());
  return static_cast<CORBA::Long>(NumberAfter(Answer.Text, "job_id=\""));
}

CORBA::Any* TTransactEngineServant::GetJobStatus(CORBA::Long session_id, CORBA::Long job_id) {
  // An error answer with status 200 is not refused here; it goes back as text for the client to
  // read.
  return AnswerAny(Run(FServer, JobRequest("job_get_status", session_id, job_id), 0).Text);
}

ServIntf::Bytes* TTransactEngineServant::FetchJob(CORBA::Long session_id, CORBA::Long job_id) {
  return AnswerBytes(FServer, Run(FServer, JobRequest("job_fetch", session_id, job_id), 0));
}

CORBA::Boolean TTransactEngineServant::CancelJob(CORBA::Long session_id, CORBA::Long job_id) {
  TOperationAnswer Answer = Run(FServer, JobRequest("job_cancel", session_id, job_id), 0);
  // ok="1" gives true and ok="0" false; an answer without the attribute is refused rather than
  // taken as false.
  return NumberAfter(Answer.Text, "ok=\"") != 0;
}
