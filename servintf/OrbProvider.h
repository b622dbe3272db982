// The ORB provider: collects the ORB's options (connect and call time-outs) and SSL
// settings, and starts the process's ORB with them. SSL is not built into this
// library: once SSL settings are given, the services that bind afterwards fail with
// a clear message instead of connecting without it. The key password is kept only
// in memory, wiped when the object goes, and never shown. Options and settings are
// given by one thread before Initialize.
#pragma once

#include <mutex>
#include <string>

#include "ComObject.h"
#include "ErrorText.h"
#include "OrbRuntime.h"
#include "server/SERVINTFLib_TLB.h"

class TOrbProvider final : public IORBProvider, public IORBSecurity, public IErrorText {
 public:
  TOrbProvider() = default;
  ~TOrbProvider();

  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override;
  uint32_t UPDATER_COM_CALL AddRef() override { return FRefs.Add(); }
  uint32_t UPDATER_COM_CALL Release() override;

  HRESULT UPDATER_COM_CALL SetOption(const char16_t* AName, const char16_t* AValue) override;
  HRESULT UPDATER_COM_CALL Initialize(int32_t AThreadModel) override;
  // The process's ORB stays until the process ends (see OrbRuntime.h): this only
  // ends the provider's own part.
  HRESULT UPDATER_COM_CALL Shutdown() override;
  HRESULT UPDATER_COM_CALL GetInitialized(int16_t* AValue) override;
  HRESULT UPDATER_COM_CALL GetVersion(char16_t** AVersion) override;
  HRESULT UPDATER_COM_CALL GetOption(const char16_t* AName, char16_t** AValue) override;

  HRESULT UPDATER_COM_CALL GetVerifyMode(int32_t* AMode) override;
  HRESULT UPDATER_COM_CALL SetVerifyMode(int32_t AMode) override;
  HRESULT UPDATER_COM_CALL SetCertificate(const char16_t* APem) override;
  HRESULT UPDATER_COM_CALL SetPrivateKey(const char16_t* APem) override;
  HRESULT UPDATER_COM_CALL SetKeyPassword(const char16_t* APassword) override;
  HRESULT UPDATER_COM_CALL SetCACertificates(const char16_t* APem) override;

  HRESULT UPDATER_COM_CALL GetErrorText(char16_t** AText) override { return GiveLastErrorText(AText); }

 private:
  // The field of an option name; raises ECallFailure E_INVALIDARG for another.
  uint32_t& OptionField(const std::string& AName);
  void RequestSsl();

  TRefCount FRefs;
  std::mutex FLock;
  TOrbOptions FOptions;        // guarded by FLock
  bool FInitialized = false;   // guarded by FLock
  int32_t FVerifyMode = 0;     // guarded by FLock
  std::string FCertificate;    // guarded by FLock
  std::string FPrivateKey;     // guarded by FLock
  std::string FKeyPassword;    // guarded by FLock; a secret
  std::string FCACertificates; // guarded by FLock
};
