// servintf.dll as the tests load it: dlopen of the built file, its class
// description, and new objects of its classes through DllGetClassObject and the
// class factory. The library stays loaded (it is never unloaded). One thread.
#pragma once

#include <string>

#include "server/SERVINTFLib_TLB.h"

class TServIntfLibrary {
 public:
  // Loads the library; fails the test (ADD_FAILURE) and leaves it empty when it
  // cannot.
  explicit TServIntfLibrary(const std::string& APath);
  bool Loaded() const { return FDescribe && FGetClassObject; }

  const TComLibraryInfo* Describe() const { return FDescribe(); }
  HRESULT GetClassObject(const TGUID& AClassID, const TGUID& AIID, void** AObject) const {
    return FGetClassObject(&AClassID, &AIID, AObject);
  }
  // A new object of the class as interface I; empty when the library refuses.
  template <class I>
  TComPtr<I> Create(const TGUID& AClassID) const {
    TComPtr<IClassFactory> Factory;
    TComPtr<I> Object;
    if (Succeeded(GetClassObject(AClassID, IClassFactory::IID, Factory.PutVoid())))
      if (Failed(Factory->CreateInstance(nullptr, I::IID, Object.PutVoid()))) Object.Reset();
    return Object;
  }

 private:
  TDllDescribeClasses FDescribe = nullptr;
  TDllGetClassObject FGetClassObject = nullptr;
};

// The message that an object keeps for the calling thread's last failure.
template <class T>
std::string ErrorTextOf(const TComPtr<T>& AObject) {
  TComPtr<IErrorText> Errors = QueryInterfaceOf<IErrorText>(AObject);
  char16_t* Text = nullptr;
  if (!Errors || Failed(Errors->GetErrorText(&Text))) return "<no IErrorText>";
  std::string Result = WideToUtf8(Text);
  SysFreeString(Text);
  return Result;
}
