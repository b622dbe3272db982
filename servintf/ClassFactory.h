// The class factory of each of the library's classes: makes a new object of its
// class and gives the interface asked for. Stateless apart from its reference
// count; any thread.
#pragma once

#include "ComObject.h"
#include "server/ComBase.h"

class TClassFactory final : public IClassFactory {
 public:
  // Makes a new object with one reference (its creator's).
  using TCreate = IUnknown* (*)();
  explicit TClassFactory(TCreate ACreate) : FCreate(ACreate) {}

  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override;
  uint32_t UPDATER_COM_CALL AddRef() override { return FRefs.Add(); }
  uint32_t UPDATER_COM_CALL Release() override;
  HRESULT UPDATER_COM_CALL CreateInstance(IUnknown* AOuter, const TGUID& AIID, void** AObject) override;
  HRESULT UPDATER_COM_CALL LockServer(int32_t) override { return S_OK; }  // the library is never unloaded

 private:
  TRefCount FRefs;
  const TCreate FCreate;
};
