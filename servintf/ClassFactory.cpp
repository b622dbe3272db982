/*
 * Creates objects through FCreate and hands them out by the interface asked for, under COM
 * reference counting.
 */
#include "ClassFactory.h"

#include "ErrorText.h"

HRESULT TClassFactory::QueryInterface(const TGUID& AIID, void** AObject) {
  return AnswerQuery<IClassFactory>(this, AIID, AObject);
}

uint32_t TClassFactory::Release() {
  uint32_t Left = FRefs.Drop();
  if (Left == 0) delete this;
  return Left;
}

HRESULT TClassFactory::CreateInstance(IUnknown* AOuter, const TGUID& AIID, void** AObject) {
  if (!AObject) return E_POINTER;
  *AObject = nullptr;
  if (AOuter) return CLASS_E_NOAGGREGATION;
  IUnknown* Object = nullptr;
  HRESULT Result = GuardedCall([&] { Object = FCreate(); });
  if (Failed(Result)) return Result;
  Result = Object->QueryInterface(AIID, AObject);
  // Drops the creation reference: after a successful query the caller's own keeps the object
  // alive.
  Object->Release();
  return Result;
}
