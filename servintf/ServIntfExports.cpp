// The two entry points of servintf.dll: the description of its classes (in place
// of a type library) and the class factory of each class.
#include <new>

#include "ClassFactory.h"
#include "DataSetProvider.h"
#include "OrbProvider.h"
#include "SessionProvider.h"
#include "TransactEngine.h"

namespace {

template <class TObject, class TFirst>
IUnknown* Create() {
  TFirst* Object = new TObject();
  return Object;
}

struct TClassEntry {
  TComClassInfo Info;
  TClassFactory::TCreate Create;
};

const TClassEntry Classes[] = {
    {{"ORBProvider", CLASS_ORBProvider}, &Create<TOrbProvider, IORBProvider>},
    {{"DataSetProvider", CLASS_DataSetProvider}, &Create<TDataSetProvider, IDataSetProvider>},
    {{"SessionProvider", CLASS_SessionProvider}, &Create<TSessionProvider, ISessionProvider>},
    {{"TransactEngine", CLASS_TransactEngine}, &Create<TTransactEngine, ITransactEngine>},
};
constexpr uint32_t ClassCount = sizeof(Classes) / sizeof(Classes[0]);

const TComClassInfo ClassInfos[ClassCount] = {Classes[0].Info, Classes[1].Info, Classes[2].Info, Classes[3].Info};
const TComLibraryInfo LibraryInfo = {"SERVINTFLib", ClassCount, ClassInfos};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TComLibraryInfo* DllDescribeClasses() { return &LibraryInfo; }

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const TGUID* AClassID,
                                                                            const TGUID* AIID, void** AObject) {
  if (!AClassID || !AIID || !AObject) return E_POINTER;
  *AObject = nullptr;
  for (const TClassEntry& Entry : Classes) {
    if (!(Entry.Info.ClassID == *AClassID)) continue;
    auto* Factory = new (std::nothrow) TClassFactory(Entry.Create);
    if (!Factory) return E_OUTOFMEMORY;
    HRESULT Result = Factory->QueryInterface(*AIID, AObject);
    Factory->Release();
    return Result;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
