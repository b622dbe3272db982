// The entry points of servintf.dll: the class factory of each class, and the
// description of its classes (in place of a type library, on Linux; on Windows the
// embedded type library describes them and the system may ask whether it can unload).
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

#ifdef _WIN32
// omniORB keeps pointers into the library until the process ends: it never unloads.
extern "C" HRESULT UPDATER_COM_CALL DllCanUnloadNow() { return S_FALSE; }
#endif

extern "C" __attribute__((visibility("default"))) HRESULT UPDATER_COM_CALL DllGetClassObject(const TGUID* AClassID,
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
