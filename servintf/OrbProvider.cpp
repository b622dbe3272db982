/*
 * Keeps the ORB options and SSL settings of one provider object under FLock and hands the options
 * to the process-wide ORB in Initialize. Options set later are only stored until the next
 * Initialize. The SSL settings are stored too, but what reaches the services is the process-wide
 * request flag that each setter raises. Operations that can raise run inside GuardedCall, which
 * leaves the message for GetErrorText.
 */
#include "OrbProvider.h"

#include <charconv>

#include "ErrorText.h"

namespace {

// Overwrites a secret before its memory goes back to the heap.
void Wipe(std::string& AText) {
  // Writes through a volatile pointer may not be optimised away, as plain writes to memory about
  // to be freed could be.
  volatile char* Data = AText.data();
  for (size_t I = 0; I < AText.size(); ++I) Data[I] = 0;
  AText.clear();
}

uint32_t Milliseconds(const std::string& AName, const std::string& AValue) {
  uint32_t Value = 0;
  auto [End, Error] = std::from_chars(AValue.data(), AValue.data() + AValue.size(), Value);
  // The whole text must be digits that fit 32 bits: "15s" stops before the end, "-1" matches
  // nothing and "4294967296" is out of range, so all three raise.
  if (AValue.empty() || Error != std::errc() || End != AValue.data() + AValue.size())
    throw ECallFailure(E_INVALIDARG, "Значение параметра ORB " + AName +
                                         " должно быть целым числом миллисекунд от 0: \"" + AValue + "\"");
  return Value;
}

}  // namespace

TOrbProvider::~TOrbProvider() {
  Wipe(FKeyPassword);
  Wipe(FPrivateKey);
}

HRESULT TOrbProvider::QueryInterface(const TGUID& AIID, void** AObject) {
  return AnswerQuery<IORBProvider, IORBSecurity, IErrorText>(this, AIID, AObject);
}

uint32_t TOrbProvider::Release() {
  uint32_t Left = FRefs.Drop();
  // Left is a local copy because no member may be read after the delete.
  if (Left == 0) delete this;
  return Left;
}

// Gives a reference into FOptions, so the caller must hold FLock for as long as it uses it. Names
// are case-sensitive.
uint32_t& TOrbProvider::OptionField(const std::string& AName) {
  if (AName == "ConnectTimeout") return FOptions.ConnectTimeoutMs;
  if (AName == "CallTimeout") return FOptions.CallTimeoutMs;
  throw ECallFailure(E_INVALIDARG, "Неизвестный параметр ORB: \"" + AName +
                                       "\" (известны ConnectTimeout и CallTimeout)");
}

HRESULT TOrbProvider::SetOption(const char16_t* AName, const char16_t* AValue) {
  return GuardedCall([&] {
    std::string Name = TextArg(AName);
    std::lock_guard<std::mutex> Guard(FLock);
    OptionField(Name) = Milliseconds(Name, TextArg(AValue));
  });
}

HRESULT TOrbProvider::GetOption(const char16_t* AName, char16_t** AValue) {
  return GuardedCall([&] {
    OutArg(AValue);
    std::lock_guard<std::mutex> Guard(FLock);
    *AValue = GiveText(std::to_string(OptionField(TextArg(AName))));
  });
}

// Every thread model lets several threads call at once.
HRESULT TOrbProvider::Initialize(int32_t) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> Guard(FLock);
    // A failed start raises here, leaving FInitialized and the SSL request as they were.
    StartProcessOrb(FOptions);
    // A new connection starts without SSL until its settings arrive.
    SetSslRequested(false);
    FInitialized = true;
  });
}

HRESULT TOrbProvider::Shutdown() {
  std::lock_guard<std::mutex> Guard(FLock);
  // The options, the stored settings and the SSL request all survive.
  FInitialized = false;
  return S_OK;
}

HRESULT TOrbProvider::GetInitialized(int16_t* AValue) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> Guard(FLock);
    *OutArg(AValue) = FInitialized ? -1 : 0;
  });
}

HRESULT TOrbProvider::GetVersion(char16_t** AVersion) {
  return GuardedCall([&] { *OutArg(AVersion) = GiveText(OrbVersionText()); });
}

// The flag belongs to the process, not to this object: it affects the service bindings of other
// providers' users as well.
void TOrbProvider::RequestSsl() { SetSslRequested(true); }

HRESULT TOrbProvider::GetVerifyMode(int32_t* AMode) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> Guard(FLock);
    *OutArg(AMode) = FVerifyMode;
  });
}

HRESULT TOrbProvider::SetVerifyMode(int32_t AMode) {
  std::lock_guard<std::mutex> Guard(FLock);
  // Any number is accepted and stored as given; even 0 requests SSL.
  FVerifyMode = AMode;
  RequestSsl();
  return S_OK;
}

HRESULT TOrbProvider::SetCertificate(const char16_t* APem) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> Guard(FLock);
    FCertificate = TextArg(APem);
    RequestSsl();
  });
}

HRESULT TOrbProvider::SetPrivateKey(const char16_t* APem) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> Guard(FLock);
    // Wiped first because the assignment may free the old buffer uncleared. If the conversion then
    // raises, the key stays empty.
    Wipe(FPrivateKey);
    FPrivateKey = TextArg(APem);
    RequestSsl();
  });
}

HRESULT TOrbProvider::SetKeyPassword(const char16_t* APassword) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> Guard(FLock);
    Wipe(FKeyPassword);
    FKeyPassword = TextArg(APassword);
    RequestSsl();
  });
}

HRESULT TOrbProvider::SetCACertificates(const char16_t* APem) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> Guard(FLock);
    FCACertificates = TextArg(APem);
    RequestSsl();
  });
}
