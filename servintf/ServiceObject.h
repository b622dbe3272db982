// What the three service objects share: the IService settings (location list,
// session id, bind mode, keep-alive interval), the binding to the server, the
// dispatch operations (not used by name: E_NOTIMPL) and the error text. A service
// object may be called from several threads at once.
#pragma once

#include <atomic>
#include <string>

#include "ComObject.h"
#include "ErrorText.h"
#include "ServiceBinding.h"

// The stub's typed reference of a reference read from a URL (no round trip).
template <class TStub>
CORBA::Object_ptr MakeTypedReference(CORBA::Object_ptr AObject) {
  return TStub::_unchecked_narrow(AObject);
}

template <class TInterface, class TStub>
class TServiceObject : public TInterface, public IErrorText {
 public:
  TServiceObject() : FBinding(&MakeTypedReference<TStub>) {}
  virtual ~TServiceObject() = default;

  uint32_t UPDATER_COM_CALL AddRef() override { return FRefs.Add(); }
  uint32_t UPDATER_COM_CALL Release() override {
    uint32_t Left = FRefs.Drop();
    if (Left == 0) delete this;
    return Left;
  }

  HRESULT UPDATER_COM_CALL GetTypeInfoCount(uint32_t* ACount) override {
    if (ACount) *ACount = 0;
    return E_NOTIMPL;
  }
  HRESULT UPDATER_COM_CALL GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL GetIDsOfNames(const TGUID&, const char16_t**, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL Invoke(int32_t, const TGUID&, uint32_t, uint16_t, void*, void*, void*, uint32_t*) override {
    return E_NOTIMPL;
  }

  HRESULT UPDATER_COM_CALL GetLocation(char16_t** ALocation) override {
    return GuardedCall([&] { *OutArg(ALocation) = GiveText(FBinding.Location()); });
  }
  HRESULT UPDATER_COM_CALL SetLocation(const char16_t* ALocation) override {
    return GuardedCall([&] { FBinding.SetLocation(TextArg(ALocation)); });
  }
  HRESULT UPDATER_COM_CALL GetSessionID(int32_t* ASessionID) override {
    return GuardedCall([&] { *OutArg(ASessionID) = FSessionID.load(); });
  }
  HRESULT UPDATER_COM_CALL SetSessionID(int32_t ASessionID) override {
    FSessionID = ASessionID;
    return S_OK;
  }
  HRESULT UPDATER_COM_CALL GetBindMode(int32_t* AMode) override {
    return GuardedCall([&] { *OutArg(AMode) = FBindMode.load(); });
  }
  // Every mode binds as -1 does: to the first location that answers.
  HRESULT UPDATER_COM_CALL SetBindMode(int32_t AMode) override {
    FBindMode = AMode;
    return S_OK;
  }
  HRESULT UPDATER_COM_CALL GetKeepAlive(int32_t* AInterval) override {
    return GuardedCall([&] { *OutArg(AInterval) = FKeepAlive.load(); });
  }
  // Kept and given back; the library makes no calls of its own between the
  // caller's (the server's sessions do not expire on their own).
  HRESULT UPDATER_COM_CALL SetKeepAlive(int32_t AInterval) override {
    FKeepAlive = AInterval;
    return S_OK;
  }

  HRESULT UPDATER_COM_CALL GetErrorText(char16_t** AText) override { return GiveLastErrorText(AText); }

 protected:
  // Runs AOperation with the service's stub at the bound location.
  template <class F>
  void Call(F&& AOperation) {
    FBinding.Invoke([&](CORBA::Object_ptr AObject) {
      typename TStub::_var_type Stub = TStub::_unchecked_narrow(AObject);
      AOperation(Stub.in());
    });
  }
  CORBA::Long SessionID() const { return FSessionID.load(); }

 private:
  TRefCount FRefs;
  TServiceBinding FBinding;
  std::atomic<int32_t> FSessionID{0};
  std::atomic<int32_t> FBindMode{-1};
  std::atomic<int32_t> FKeepAlive{0};
};
