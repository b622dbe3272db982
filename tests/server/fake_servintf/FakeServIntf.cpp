// A component library that stands in for servintf.dll in the transport's unit tests:
// the four classes of servintf.dll and a certificate provider, which record every
// call in one log and answer from settings that the test gives through three extra
// entry points (FakeComReset, FakeComSet, FakeComLog). Nothing goes over a network.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "server/SERVINTFLib_TLB.h"
#include "server/SSLCertificateIntf.h"

namespace {

// Guards Log and Settings. It is not recursive, so Setting and Record must not be called by code
// that holds it; Call therefore lets each of them take it in turn.
std::mutex Lock;
std::string Log;                              // "Class.Method(args)\n" per call
std::map<std::string, std::string> Settings;  // see FakeComSet
// Set by Call when it fails a call and read by GetErrorText. A later success does not clear it,
// and another thread sees its own text.
thread_local std::u16string LastError;

std::string Setting(const std::string& AName) {
  std::lock_guard<std::mutex> Guard(Lock);
  auto Found = Settings.find(AName);
  // A setting that was not given reads the same as one given as empty.
  return Found == Settings.end() ? std::string() : Found->second;
}

void Record(const std::string& ALine) {
  std::lock_guard<std::mutex> Guard(Lock);
  Log += ALine + "\n";
}

std::string Text(const char16_t* AText) { return WideToUtf8(AText); }

// Records the call; fails it with the message "Сбой <call>" when the setting "fail"
// names it.
HRESULT Call(const std::string& AName, const std::string& AArgs = "") {
  // Recorded before the failure is decided, so a call that is made to fail still shows in the log.
  Record(AName + "(" + AArgs + ")");
  // The name is compared without the arguments: "TransactEngine.StartJob" fails StartJob whatever
  // its task is.
  if (Setting("fail") == AName) {
    LastError = Utf8ToUtf16("Сбой " + AName);
    return E_FAIL;
  }
  return S_OK;
}

// The string is a new allocation that the caller frees with SysFreeString.
HRESULT GiveText(const std::string& AText, char16_t** AOut) {
  *AOut = SysAllocString(Utf8ToUtf16(AText));
  return S_OK;
}

// The basic interface for an object of one class; the interfaces it gives are
// listed by the class.
template <class TMain>
class TObject : public TMain, public IErrorText {
 public:
  explicit TObject(std::string AName) : FName(std::move(AName)) {}
  virtual ~TObject() = default;
  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override {
    // The casts matter: IErrorText is the second base and has its own address inside the object.
    // IUnknown is answered with the TMain pointer, so the object has one identity whichever
    // interface asks for it.
    if (AIID == IErrorText::IID) *AObject = static_cast<IErrorText*>(this);
    else if (AIID == IUnknown::IID || Gives(AIID)) *AObject = static_cast<TMain*>(this);
    else if (void* Other = OtherInterface(AIID)) *AObject = Other;
    else return (*AObject = nullptr), E_NOINTERFACE;
    // One AddRef serves all the branches above. A part returned by OtherInterface has no count of
    // its own and lives as long as this object.
    AddRef();
    return S_OK;
  }
  uint32_t UPDATER_COM_CALL AddRef() override { return ++FCount; }
  uint32_t UPDATER_COM_CALL Release() override {
    // Kept in a local, because FCount is gone once the object deletes itself.
    uint32_t Count = --FCount;
    if (Count == 0) {
      // Must come before the delete, as it reads FName. The line lets a test see when the last
      // reference was released.
      Record(FName + ".Free()");
      delete this;
    }
    return Count;
  }
  // Gives a copy of the calling thread's text, so it has to be asked for on the thread whose call
  // failed. The question itself is not recorded.
  HRESULT UPDATER_COM_CALL GetErrorText(char16_t** AText) override {
    *AText = SysAllocString(LastError);
    return S_OK;
  }

 protected:
  // Tells which interface ids, besides IUnknown, are served by the TMain pointer itself.
  virtual bool Gives(const TGUID& AIID) = 0;
  // Must return a pointer already cast to the interface asked for: QueryInterface passes the void*
  // on as it is, and no later cast can correct the address.
  virtual void* OtherInterface(const TGUID&) { return nullptr; }
  std::string FName;

 private:
  // Starts at 1: that first reference belongs to whoever created the object and has to be released
  // by them.
  std::atomic<uint32_t> FCount{1};
};

// Refuses the four late-binding operations of IDispatch without recording them, so callers have to
// use the interface methods directly.
template <class TMain>
class TDispatchObject : public TObject<TMain> {
 public:
  using TObject<TMain>::TObject;
  HRESULT UPDATER_COM_CALL GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL GetIDsOfNames(const TGUID&, const char16_t**, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL Invoke(int32_t, const TGUID&, uint32_t, uint16_t, void*, void*, void*, uint32_t*) override {
    return E_NOTIMPL;
  }
};

// The operations of IService, recorded under the class name.
template <class TMain>
class TService : public TDispatchObject<TMain> {
 public:
  using TDispatchObject<TMain>::TDispatchObject;
  HRESULT UPDATER_COM_CALL GetLocation(char16_t**) override { return E_NOTIMPL; }
  // FName sits in a base that depends on the template argument, hence this->. The recorded name
  // starts with the class: a session provider logs "SessionProvider.SetLocation(...)", an engine
  // "TransactEngine.SetLocation(...)".
  HRESULT UPDATER_COM_CALL SetLocation(const char16_t* A) override { return Call(this->FName + ".SetLocation", Text(A)); }
  HRESULT UPDATER_COM_CALL GetSessionID(int32_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL SetSessionID(int32_t A) override { return Call(this->FName + ".SetSessionID", std::to_string(A)); }
  HRESULT UPDATER_COM_CALL GetBindMode(int32_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL SetBindMode(int32_t A) override { return Call(this->FName + ".SetBindMode", std::to_string(A)); }
  HRESULT UPDATER_COM_CALL GetKeepAlive(int32_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL SetKeepAlive(int32_t A) override { return Call(this->FName + ".SetKeepAlive", std::to_string(A)); }

 protected:
  bool Gives(const TGUID& AIID) override {
    // The three ids are answered with the same TMain pointer, which needs TMain to extend
    // IService, and IService to extend IDispatch, by single inheritance.
    return AIID == IDispatch::IID || AIID == IService::IID || AIID == TMain::IID;
  }
};

// The security interface as a part of TOrb. It has no count: references to it are counted on the
// owner, and its QueryInterface leads back to the owner's other interfaces.
class TSecurity : public IORBSecurity {
 public:
  explicit TSecurity(IUnknown& AOwner) : FOwner(AOwner) {}
  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override { return FOwner.QueryInterface(AIID, AObject); }
  uint32_t UPDATER_COM_CALL AddRef() override { return FOwner.AddRef(); }
  uint32_t UPDATER_COM_CALL Release() override { return FOwner.Release(); }
  HRESULT UPDATER_COM_CALL GetVerifyMode(int32_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL SetVerifyMode(int32_t A) override { return Call("ORBSecurity.SetVerifyMode", std::to_string(A)); }
  HRESULT UPDATER_COM_CALL SetCertificate(const char16_t* A) override { return Call("ORBSecurity.SetCertificate", Text(A)); }
  HRESULT UPDATER_COM_CALL SetPrivateKey(const char16_t* A) override { return Call("ORBSecurity.SetPrivateKey", Text(A)); }
  HRESULT UPDATER_COM_CALL SetKeyPassword(const char16_t* A) override { return Call("ORBSecurity.SetKeyPassword", Text(A)); }
  HRESULT UPDATER_COM_CALL SetCACertificates(const char16_t* A) override { return Call("ORBSecurity.SetCACertificates", Text(A)); }

 private:
  // Not a counted reference. The part lives inside its owner, and a count held here would keep the
  // owner from reaching zero.
  IUnknown& FOwner;
};

class TOrb : public TObject<IORBProvider> {
 public:
  // The cast picks one of the IUnknown bases of the object. The owner is still under construction
  // here, which works because the part's constructor just keeps the reference and calls nothing on
  // it.
  TOrb() : TObject("ORBProvider"), FSecurity(*static_cast<IORBProvider*>(this)) {}
  HRESULT UPDATER_COM_CALL SetOption(const char16_t* AName, const char16_t* AValue) override {
    // Name and value are joined by "=": ConnectTimeout with 2500 logs
    // "ORBProvider.SetOption(ConnectTimeout=2500)".
    return Call("ORBProvider.SetOption", Text(AName) + "=" + Text(AValue));
  }
  HRESULT UPDATER_COM_CALL Initialize(int32_t A) override { return Call("ORBProvider.Initialize", std::to_string(A)); }
  HRESULT UPDATER_COM_CALL Shutdown() override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL GetInitialized(int16_t*) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL GetVersion(char16_t**) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL GetOption(const char16_t*, char16_t**) override { return E_NOTIMPL; }

 protected:
  bool Gives(const TGUID& AIID) override { return AIID == IORBProvider::IID; }
  void* OtherInterface(const TGUID& AIID) override {
    // Cast to the interface before it becomes void*, as QueryInterface needs.
    return AIID == IORBSecurity::IID ? static_cast<IORBSecurity*>(&FSecurity) : nullptr;
  }

 private:
  TSecurity FSecurity;
};

class TSessionProvider : public TService<ISessionProvider> {
 public:
  TSessionProvider() : TService("SessionProvider") {}
  HRESULT UPDATER_COM_CALL OpenSession(const char16_t*, char16_t**) override { return E_NOTIMPL; }
  HRESULT UPDATER_COM_CALL CloseSession() override { return E_NOTIMPL; }
};

class TDataSetProvider : public TService<IDataSetProvider> {
 public:
  TDataSetProvider() : TService("DataSetProvider") {}
  HRESULT UPDATER_COM_CALL GetData(const char16_t*, const char16_t*, VARIANT*) override { return E_NOTIMPL; }
  // An array of two items: the provider name and 7.
  HRESULT UPDATER_COM_CALL GetMetadata(const char16_t* AName, VARIANT* AData) override {
    HRESULT Result = Call("DataSetProvider.GetMetadata", Text(AName));
    // A failed call leaves AData as the caller passed it.
    if (Failed(Result)) return Result;
    VariantMakeArray(AData, 2);
    AData->parray->Items[0].vt = VT_BSTR;
    // The array and this string go to the caller together with AData.
    AData->parray->Items[0].bstrVal = SysAllocString(Utf8ToUtf16(Text(AName)));
    AData->parray->Items[1].vt = VT_I4;
    AData->parray->Items[1].lVal = 7;
    return S_OK;
  }
  HRESULT UPDATER_COM_CALL ApplyUpdates(const char16_t*, const VARIANT*, VARIANT*) override { return E_NOTIMPL; }
};

// The extended engine interface, built like TSecurity: a part of TTransactEngine that sends
// identity and counting to its owner.
class TEngineEx : public ITransactEngineEx {
 public:
  explicit TEngineEx(IUnknown& AOwner) : FOwner(AOwner) {}
  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override { return FOwner.QueryInterface(AIID, AObject); }
  uint32_t UPDATER_COM_CALL AddRef() override { return FOwner.AddRef(); }
  uint32_t UPDATER_COM_CALL Release() override { return FOwner.Release(); }
  // Records the bytes' length and first six bytes; answers with the setting "result".
  HRESULT UPDATER_COM_CALL ProcessJob(int32_t ALength, const void* AData, int32_t* AResultLength, void** AResult) override {
    // Built from the length and not up to a zero byte, so packed binary tasks are measured whole.
    // The 8 bytes "abcdefgh" are logged as "8:abcdef"; a shorter task is logged in full.
    std::string Data(static_cast<const char*>(AData), ALength);
    return Answer(Call("TransactEngineEx.ProcessJob", std::to_string(ALength) + ":" + Data.substr(0, 6)),
                  AResultLength, AResult);
  }
  HRESULT UPDATER_COM_CALL FetchJob(int32_t AJobID, int32_t* AResultLength, void** AResult) override {
    return Answer(Call("TransactEngineEx.FetchJob", std::to_string(AJobID)), AResultLength, AResult);
  }

 private:
  // Second half of ProcessJob and FetchJob: takes the outcome of the recorded call and fills the
  // result when it succeeded. After a failure both outputs stay untouched.
  static HRESULT Answer(HRESULT ACall, int32_t* AResultLength, void** AResult) {
    if (Failed(ACall)) return ACall;
    std::string Result = Setting("result");
    *AResult = CoTaskMemAlloc(Result.size());
    // The bytes have no terminator, so the caller needs AResultLength to read them and then frees
    // the buffer with CoTaskMemFree.
    std::memcpy(*AResult, Result.data(), Result.size());
    *AResultLength = static_cast<int32_t>(Result.size());
    return S_OK;
  }
  IUnknown& FOwner;
};

class TTransactEngine : public TService<ITransactEngine> {
 public:
  TTransactEngine() : TService("TransactEngine"), FEx(*static_cast<ITransactEngine*>(this)) {}
  HRESULT UPDATER_COM_CALL ProcessTask(const char16_t*, char16_t**) override { return E_NOTIMPL; }
  // No job is kept: the id is 42 for whatever task comes, and it is written before the call is
  // recorded, so it is set even when the start is made to fail.
  HRESULT UPDATER_COM_CALL StartJob(const char16_t* ATask, int32_t* AJobID) override {
    *AJobID = 42;
    return Call("TransactEngine.StartJob", Text(ATask));
  }
  HRESULT UPDATER_COM_CALL FetchTask(int32_t, char16_t**) override { return E_NOTIMPL; }
  // The status text does not depend on the id; AStatus is filled when the call succeeds and left
  // alone otherwise.
  HRESULT UPDATER_COM_CALL GetJobStatus(int32_t AJobID, VARIANT* AStatus) override {
    HRESULT Result = Call("TransactEngine.GetJobStatus", std::to_string(AJobID));
    if (Succeeded(Result)) {
      AStatus->vt = VT_BSTR;
      AStatus->bstrVal = SysAllocString(u"<JOB_STATUS/>");
    }
    return Result;
  }
  // -1 is COM's VARIANT_TRUE in the 16-bit boolean: the cancel is reported as done.
  HRESULT UPDATER_COM_CALL CancelJob(int32_t AJobID, int16_t* ACancelled) override {
    *ACancelled = -1;
    return Call("TransactEngine.CancelJob", std::to_string(AJobID));
  }

 protected:
  void* OtherInterface(const TGUID& AIID) override {
    // The setting is read at each query, so a test can take the interface away from an engine that
    // already exists. Pointers handed out earlier go on working.
    return AIID == ITransactEngineEx::IID && Setting("no-ex").empty() ? static_cast<ITransactEngineEx*>(&FEx)
                                                                      : nullptr;
  }

 private:
  TEngineEx FEx;
};

class TCertificates : public TObject<ICertificateProvider> {
 public:
  TCertificates() : TObject("CertificateProvider") {}
  // The text names both the item and the user, so a test can tell which call it came from: user
  // "u1" gets "cert of u1" here and "key of u1" from GetPrivateKey.
  HRESULT UPDATER_COM_CALL GetCertificate(const char16_t* AUser, char16_t** A) override {
    Call("CertificateProvider.GetCertificate", Text(AUser));
    return GiveText("cert of " + Text(AUser), A);
  }
  HRESULT UPDATER_COM_CALL GetPrivateKey(const char16_t* AUser, char16_t** A) override {
    Call("CertificateProvider.GetPrivateKey", Text(AUser));
    return GiveText("key of " + Text(AUser), A);
  }
  HRESULT UPDATER_COM_CALL GetKeyPassword(const char16_t* AUser, char16_t** A) override {
    Call("CertificateProvider.GetKeyPassword", Text(AUser));
    return GiveText("password of " + Text(AUser), A);
  }
  HRESULT UPDATER_COM_CALL GetCACertificates(char16_t** A) override {
    Call("CertificateProvider.GetCACertificates");
    return GiveText("authorities", A);
  }

 protected:
  bool Gives(const TGUID& AIID) override { return AIID == ICertificateProvider::IID; }
};

// Win32KsComObjTest.cpp repeats this id as text, so the two have to change together.
constexpr TGUID CLASS_FakeCertificates = MakeGUID("{8E0C1F52-7D43-4C1B-9B1E-2A6F0D3C5B71}");

// Creates objects of one class. The factory is a static object, so its counting is a formality:
// AddRef and Release return fixed numbers, and QueryInterface hands out the pointer without
// counting.
template <class T>
class TFactory : public IClassFactory {
 public:
  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override {
    if (!(AIID == IUnknown::IID || AIID == IClassFactory::IID)) return (*AObject = nullptr), E_NOINTERFACE;
    *AObject = this;
    return S_OK;
  }
  uint32_t UPDATER_COM_CALL AddRef() override { return 2; }
  uint32_t UPDATER_COM_CALL Release() override { return 1; }
  HRESULT UPDATER_COM_CALL CreateInstance(IUnknown* AOuter, const TGUID& AIID, void** AObject) override {
    // The objects here cannot be made part of an outer object.
    if (AOuter) return CLASS_E_NOAGGREGATION;
    auto* Object = new T;
    HRESULT Result = Object->QueryInterface(AIID, AObject);
    // Gives back the creator's reference. After a successful query the count goes 1, 2, 1 and the
    // caller owns the object; after a refused one it goes from 1 to 0, which frees the object and
    // logs its Free().
    Object->Release();
    return Result;
  }
  HRESULT UPDATER_COM_CALL LockServer(int32_t) override { return S_OK; }
};

template <class T>
IClassFactory* FactoryOf() {
  // One factory for each class T, made at the first request and kept afterwards.
  static TFactory<T> Factory;
  return &Factory;
}

const TComClassInfo Classes[] = {
    {"ORBProvider", CLASS_ORBProvider},         {"DataSetProvider", CLASS_DataSetProvider},
    {"SessionProvider", CLASS_SessionProvider}, {"TransactEngine", CLASS_TransactEngine},
    {"CertificateProvider", CLASS_FakeCertificates},
};
// The 5 must match the number of entries in Classes, as the array carries no length of its own.
const TComLibraryInfo Library = {"SERVINTFLib", 5, Classes};

}  // namespace

// C linkage keeps the plain names that the loader looks up, and default visibility exports them
// even if the library is built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const TComLibraryInfo* DllDescribeClasses() { return &Library; }

EXPORT HRESULT UPDATER_COM_CALL DllGetClassObject(const TGUID* AClassID, const TGUID* AIID, void** AObject) {
  IClassFactory* Factory = nullptr;
  if (*AClassID == CLASS_ORBProvider) Factory = FactoryOf<TOrb>();
  else if (*AClassID == CLASS_DataSetProvider) Factory = FactoryOf<TDataSetProvider>();
  else if (*AClassID == CLASS_SessionProvider) Factory = FactoryOf<TSessionProvider>();
  else if (*AClassID == CLASS_TransactEngine) Factory = FactoryOf<TTransactEngine>();
  else if (*AClassID == CLASS_FakeCertificates) Factory = FactoryOf<TCertificates>();
  // An unknown class id gives a null pointer besides the error; a known class with a wrong
  // interface id is refused by the factory below.
  if (!Factory) return (*AObject = nullptr), CLASS_E_CLASSNOTAVAILABLE;
  return Factory->QueryInterface(*AIID, AObject);
}

// Empties the log and the settings.
EXPORT void FakeComReset() {
  // Objects that are still alive are not touched: their later calls and Free() lines land in the
  // emptied log. The threads' error texts stay too.
  std::lock_guard<std::mutex> Guard(Lock);
  Log.clear();
  Settings.clear();
}

// "fail" = the call to fail ("TransactEngine.StartJob"); "result" = the bytes of every
// job result; "no-ex" not empty = the engine does not give ITransactEngineEx.
EXPORT void FakeComSet(const char* AName, const char* AValue, size_t ALength) {
  std::lock_guard<std::mutex> Guard(Lock);
  // The length is given separately so that a value, such as a packed result, may contain zero
  // bytes. A second call with the same name replaces the value.
  Settings[AName] = std::string(AValue, ALength);
}

EXPORT const char* FakeComLog() {
  static std::string Copy;
  std::lock_guard<std::mutex> Guard(Lock);
  // Copied under the lock, so other threads can go on recording while the caller reads. The
  // pointer is good until the next FakeComLog call, which overwrites the copy.
  Copy = Log;
  return Copy.c_str();
}
