// Pieces that every object of the library shares: the thread-safe reference count
// (an object starts with one reference, its creator's) and the hand-out of an
// interface on a query. Header only.
#pragma once

#include <atomic>
#include <cstdint>

#include "server/ComBase.h"

class TRefCount {
 public:
  uint32_t Add() { return FCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count left; the object goes when it reaches 0.
  uint32_t Drop() { return FCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<uint32_t> FCount{1};
};

// When AIID names TInterface, gives AObject as that interface with a new reference.
template <class TInterface, class TObject>
bool GiveInterface(TObject* AObject, const TGUID& AIID, void** AResult) {
  if (!(AIID == TInterface::IID)) return false;
  TInterface* Interface = AObject;
  Interface->AddRef();
  *AResult = Interface;
  return true;
}

// Gives AObject's interface for AIID out of those listed (IUnknown through the
// first); E_NOINTERFACE for any other.
template <class TFirst, class... TOthers, class TObject>
HRESULT AnswerQuery(TObject* AObject, const TGUID& AIID, void** AResult) {
  if (!AResult) return E_POINTER;
  *AResult = nullptr;
  if (AIID == IUnknown::IID) {
    IUnknown* Unknown = static_cast<TFirst*>(AObject);
    Unknown->AddRef();
    *AResult = Unknown;
    return S_OK;
  }
  bool Found = GiveInterface<TFirst>(AObject, AIID, AResult) || (GiveInterface<TOthers>(AObject, AIID, AResult) || ...);
  return Found ? S_OK : E_NOINTERFACE;
}
