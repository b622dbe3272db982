/*
 * Talks to the application server through CORBA services that are component objects from one
 * library. The constructor settles the three service locations and the limits. Connect then finds
 * the library, starts the ORB, optionally sets up SSL, and creates and binds the services. Job and
 * metadata calls need that first and raise when their service is absent. FLock guards the shared
 * references: methods copy a reference under it and make the remote call after releasing it.
 * Results are copied and their buffers freed before an error is raised.
 */
#include "server/NServerConnCorba.h"

#include <algorithm>
#include <climits>

#include "common/ClientNames.h"
#include "common/CompressionUtils.h"
#include "common/NSysUtils.h"
#include "common/Variants.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"
#include "server/ComErrors.h"
#include "server/KsComObj.h"
#include "server/NServerConnHttp.h"
#include "server/NServerMain.h"
#include "server/SSLCertificateIntf.h"
#include "settings/ClientIniParams.h"
#include "settings/IniFiles.h"

namespace {

const char* CorbaSection = "CORBA";
const char* ServIntfName = "ServIntf.dll";

std::string CorbaSetting(const TMemIniFile* AIniFile, const std::string& AName) {
  // A given ini file is the sole source; the general connection settings are read only without
  // one.
  return AIniFile ? AIniFile->ReadString(CorbaSection, AName, "") : GetConnectionSetting(AName);
}

int PositiveSetting(const TMemIniFile* AIniFile, const std::string& AName, int ADefault) {
  int Value = 0;
  // Missing text, text that is no number, zero and negative numbers all give the default.
  return TryStrToInt(Trim(CorbaSetting(AIniFile, AName)), Value) && Value > 0 ? Value : ADefault;
}

// Splits at every ";"; empty pieces count as pieces.
std::vector<std::string> SplitServers(const std::string& AServers) {
  std::vector<std::string> Pieces;
  size_t Start = 0;
  for (size_t Pos; (Pos = AServers.find(';', Start)) != std::string::npos; Start = Pos + 1)
    Pieces.push_back(AServers.substr(Start, Pos - Start));
  // The piece after the last ";" or, without any ";", the whole text; so the list has at least one
  // piece. "a;b" gives "a" here-before in the loop and "b" here.
  Pieces.push_back(AServers.substr(Start));
  return Pieces;
}

// The interface T of a new object of the class; EOleSysError when the object does not
// give it.
template <class T>
TComPtr<T> CreateAs(const TGUID& AClassID) {
  // Object may go at the end of the function: QueryInterface gives Result a reference of its own.
  TComPtr<IUnknown> Object = CreateComObjectEx(AClassID);
  TComPtr<T> Result;
  OleCheck(Object->QueryInterface(T::IID, Result.PutVoid()), Object.Get());
  return Result;
}

template <class T, class TObject>
TComPtr<T> QueryAs(const TComPtr<TObject>& AObject) {
  TComPtr<T> Result;
  OleCheck(AObject->QueryInterface(T::IID, Result.PutVoid()), AObject.Get());
  return Result;
}

// The text that a call gives out, freed here whatever the result.
template <class TCall>
std::u16string CallForText(TCall ACall, IUnknown* AObject) {
  char16_t* Text = nullptr;
  // The order matters: copy the text, free it, and only then check the result, because OleCheck
  // raises and would leave the text allocated.
  HRESULT Result = ACall(&Text);
  std::u16string Value = Text ? std::u16string(Text) : std::u16string();
  SysFreeString(Text);
  OleCheck(Result, AObject);
  return Value;
}

// A secret held only as long as it is passed on: its characters are overwritten when
// it goes.
struct TWipedText {
  std::u16string Text;
  ~TWipedText() { std::fill(Text.begin(), Text.end(), u'\0'); }
};

// Copies everything it takes, so the source can be cleared afterwards. Types not listed give an
// empty Variant, which differs from the explicit null of VT_NULL.
Variant FromVariant(const VARIANT& AValue) {
  switch (AValue.vt) {
    case VT_NULL: return Variant::Null();
    case VT_I4: return Variant(static_cast<int>(AValue.lVal));
    case VT_R8: return Variant(AValue.dblVal);
    case VT_BOOL: return Variant(AValue.boolVal != 0);
    case VT_BSTR: return Variant(WideToUtf8(AValue.bstrVal));
    case VT_ARRAY | VT_VARIANT: {
      TVariantArray Items;
      // An array without data becomes an empty array. Items are converted by the same function, so
      // arrays may be nested.
      if (AValue.parray) {
        Items.reserve(AValue.parray->Count);
        for (uint32_t I = 0; I < AValue.parray->Count; ++I) Items.push_back(FromVariant(AValue.parray->Items[I]));
      }
      return Variant(std::move(Items));
    }
    default: return Variant();
  }
}

// The variant that a call gives out, converted and freed whatever the result.
template <class TCall>
Variant CallForVariant(TCall ACall, IUnknown* AObject) {
  VARIANT Value;
  // VariantClear below reads the type field, so it must be valid even when the call fails without
  // writing anything.
  VariantInit(&Value);
  HRESULT Result = ACall(&Value);
  Variant Converted = Succeeded(Result) ? FromVariant(Value) : Variant();
  VariantClear(&Value);
  OleCheck(Result, AObject);
  return Converted;
}

void BindService(IService& AService, const std::string& ALocation, bool AKeepAliveOff) {
  OleCheck(AService.SetLocation(Utf8ToUtf16(ALocation).c_str()), &AService);
  OleCheck(AService.SetBindMode(-1), &AService);
  if (AKeepAliveOff) OleCheck(AService.SetKeepAlive(0), &AService);
}

// The file named like servintf.dll in the folder, without regard to case; "" when
// there is none.
std::string FindServIntf(const std::string& AFolder) {
  // A relative folder finds nothing, so the library never depends on the current directory.
  if (!IsAbsolutePath(AFolder)) return "";
  // The names are listed and compared, not opened directly, so that "SERVINTF.DLL" is also found
  // on a file system that tells case apart.
  for (const std::string& Name : FileSystem().ListNames(AFolder)) {
    std::string Path = AFolder + PathDelim + Name;
    if (SameText(Name, ServIntfName) && FileSystem().FileExists(Path)) return Path;
  }
  return "";
}

[[noreturn]] void RaiseNotConnected() { throw Exception("Соединение с сервером приложения не установлено"); }

}  // namespace

// Takes the locations as they are: no settings are read and nothing checks that they are filled.
TCorbaIntf::TCorbaIntf(std::string ASessionProviderLocation, std::string ADataSetProviderLocation,
                       std::string ATransactEngineLocation)
    : FSessionProviderLocation(std::move(ASessionProviderLocation)),
      FDataSetProviderLocation(std::move(ADataSetProviderLocation)),
      FTransactEngineLocation(std::move(ATransactEngineLocation)),
      FMaxUnpackedSize(DefaultMaxUnpackedSize) {}

// SSL is on only for the word "true" in any case; "1" leaves it off. The unpacked size is set in
// megabytes: 64 gives 64 * 1024 * 1024 = 67108864 bytes. It is widened to size_t before the
// multiplication, since 2048 megabytes would already overflow an int. Raises when the locations
// are incomplete.
TCorbaIntf::TCorbaIntf(const TMemIniFile* AIniFile)
    : FSessionProviderLocation(CorbaSetting(AIniFile, "SessionProvider")),
      FDataSetProviderLocation(CorbaSetting(AIniFile, "DataSetProvider")),
      FTransactEngineLocation(CorbaSetting(AIniFile, "TransactEngine")),
      FSSLCertificateProviderName(CorbaSetting(AIniFile, "SSLProvider")),
      FUseSSL(UpperCase(CorbaSetting(AIniFile, "UseSSL")) == "TRUE"),
      FConnectTimeout(PositiveSetting(AIniFile, CorbaConnectTimeoutKey, 15)),
      FCallTimeout(PositiveSetting(AIniFile, CorbaCallTimeoutKey, 60)),
      FMaxUnpackedSize(static_cast<size_t>(PositiveSetting(AIniFile, MaxUnpackedSizeKey,
                                                           DefaultMaxUnpackedSize / (1024 * 1024))) *
                       1024 * 1024) {
  std::string Folder = CorbaSetting(AIniFile, CorbaDeveloperFolderKey);
  // An empty setting keeps the folder that the field already has.
  if (!Folder.empty()) FDeveloperFolder = Folder;
  ApplyServerList(CorbaSetting(AIniFile, "Server"), AIniFile ? AIniFile->FileName() : ConnectionIniPath);
}

// Gives one address for each server, joined by ";": pieces "h1:1" and "h2:2" with service "S" give
// "corbaloc:iiop:1.2@h1:1/S;corbaloc:iiop:1.2@h2:2/S".
std::string TCorbaIntf::BuildLocationList(const std::vector<std::string>& APieces,
                                          const std::string& AServiceName) {
  std::string List;
  for (const std::string& Piece : APieces) {
    if (!List.empty()) List += ";";
    List += "corbaloc:iiop:1.2@" + Piece + "/" + AServiceName;
  }
  return List;
}

void TCorbaIntf::ApplyServerList(const std::string& AServers, const std::string& AFileName) {
  if (!AServers.empty()) {
    std::vector<std::string> Pieces = SplitServers(AServers);
    // A location set for a single service wins; the server list fills only those still empty.
    if (FSessionProviderLocation.empty()) FSessionProviderLocation = BuildLocationList(Pieces, "SessionProvider");
    if (FDataSetProviderLocation.empty()) FDataSetProviderLocation = BuildLocationList(Pieces, "DataSetProvider");
    if (FTransactEngineLocation.empty()) FTransactEngineLocation = BuildLocationList(Pieces, "TransactEngine");
  }
  // All three are needed, whether they came from their own settings or from the list. The file
  // name serves only this message.
  if (FSessionProviderLocation.empty() || FDataSetProviderLocation.empty() || FTransactEngineLocation.empty())
    throw Exception("В ini-файле '" + AFileName + "' не найдены параметры соединения к серверу");
}

void TCorbaIntf::EnsureServIntf() {
  std::string Registered;
  // Makes a repeated Connect cheap: the library is searched for and registered once per process.
  if (FindClassLibrary(CLASS_ORBProvider, Registered)) return;
  // The program's own folder comes before the developer folder, and the first file found is used.
  // If it cannot be registered, that error ends the search.
  for (const std::string& Folder : {ExtractFileDir(GetModuleFileName()), ToNativePath(FDeveloperFolder)}) {
    std::string Library = FindServIntf(Folder);
    if (Library.empty()) continue;
    RegisterLibraryClasses(Library);
    return;
  }
  throw Exception(std::string("Необходимая библиотека \"") + ServIntfName + "\" не найдена!");
}

// Stores the new ORB in FOrb before starting it, so it stays there for Disconnect even when an
// option or Initialize fails. The time-outs are kept in seconds and passed on times 1000: 15 goes
// as "15000".
void TCorbaIntf::CreateOrb() {
  TComPtr<IORBProvider> Orb = CreateAs<IORBProvider>(CLASS_ORBProvider);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FOrb = Orb;
  }
  // The limits go to the ORB before it starts: without a connect time-out an
  // unreachable host holds a call for minutes.
  for (auto [Name, Seconds] : {std::pair{u"ConnectTimeout", FConnectTimeout}, std::pair{u"CallTimeout", FCallTimeout}})
    OleCheck(Orb->SetOption(Name, Utf8ToUtf16(std::to_string(Seconds * 1000)).c_str()), Orb.Get());
  OleCheck(Orb->Initialize(1), Orb.Get());
}

void TCorbaIntf::Connect(const std::string& AUserName, bool ACertMode) {
  // Must come first: the classes created below are looked up among the registered ones.
  EnsureServIntf();
  CreateOrb();
  // After CreateOrb, because the certificates are set on FOrb, and before any service is created.
  // Certificate mode skips this step even when UseSSL is on.
  if (!ACertMode && FUseSSL) SetupSSL(AUserName);
  TComPtr<IDataSetProvider> DataSet = CreateAs<IDataSetProvider>(CLASS_DataSetProvider);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FDataSetProvider = DataSet;
  }
  // Each service is stored before it is bound, so if binding raises, Disconnect still finds and
  // releases it. Keep-alive is switched off for this service and the transact engine, but left
  // alone for the session provider.
  BindService(*DataSet.Get(), FDataSetProviderLocation, true);
  TComPtr<ITransactEngine> Engine = CreateAs<ITransactEngine>(CLASS_TransactEngine);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FTransactEngine = Engine;
  }
  BindService(*Engine.Get(), FTransactEngineLocation, true);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // On a repeated Connect the earlier session provider is let go before its successor is
    // created; the other two are simply replaced.
    FSessionProvider.Reset();
  }
  TComPtr<ISessionProvider> Session = CreateAs<ISessionProvider>(CLASS_SessionProvider);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FSessionProvider = Session;
  }
  BindService(*Session.Get(), FSessionProviderLocation, false);
}

// Needs FOrb. The provider is created by its configured class name, so that class must already be
// registered. All four texts are fetched before the first one is set, so a failing provider leaves
// the ORB's security settings untouched.
void TCorbaIntf::SetupSSL(const std::string& AUserName) {
  TComPtr<ICertificateProvider> Provider =
      QueryAs<ICertificateProvider>(CreateComObjectByName(FSSLCertificateProviderName));
  std::u16string User = Utf8ToUtf16(AUserName);
  IUnknown* Object = Provider.Get();
  std::u16string Certificate =
      CallForText([&](char16_t** AText) { return Provider->GetCertificate(User.c_str(), AText); }, Object);
  std::u16string Key = CallForText([&](char16_t** AText) { return Provider->GetPrivateKey(User.c_str(), AText); }, Object);
  // Overwritten on every way out of this method, including the unwinding after one of the Set
  // calls below raises.
  TWipedText Password{
      CallForText([&](char16_t** AText) { return Provider->GetKeyPassword(User.c_str(), AText); }, Object)};
  std::u16string Authorities = CallForText([&](char16_t** AText) { return Provider->GetCACertificates(AText); }, Object);
  TComPtr<IORBSecurity> Security = QueryAs<IORBSecurity>(FOrb);
  OleCheck(Security->SetVerifyMode(-1), Security.Get());
  OleCheck(Security->SetCertificate(Certificate.c_str()), Security.Get());
  OleCheck(Security->SetPrivateKey(Key.c_str()), Security.Get());
  OleCheck(Security->SetKeyPassword(Password.Text.c_str()), Security.Get());
  OleCheck(Security->SetCACertificates(Authorities.c_str()), Security.Get());
}

void TCorbaIntf::Disconnect() {
  // Stays ahead of the guard: SetServicesSessionID takes FLock itself, and a std::mutex must not
  // be locked twice by one thread.
  SetServicesSessionID(0);
  std::lock_guard<std::mutex> Guard(FLock);
  FDataSetProvider.Reset();
  FTransactEngine.Reset();
  FSessionProvider.Reset();
  // Last, after the services that were created while it was running.
  FOrb.Reset();
}

void TCorbaIntf::SetSessionID(int64_t ASessionID) {
  // Keeps the low 32 bits, read as a signed number: 4294967301 (2^32 + 5) becomes 5 and 4294967295
  // becomes -1.
  SetServicesSessionID(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ASessionID))));
}

void TCorbaIntf::SetServicesSessionID(int32_t ASessionID) {
  // The references are gathered under the lock and used after it, so a slow server does not block
  // other threads at FLock. Services not yet created are skipped, so this also works before
  // Connect and after Disconnect.
  TComPtr<IService> Services[3];
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FSessionProvider) Services[0] = QueryInterfaceOf<IService>(FSessionProvider);
    if (FTransactEngine) Services[1] = QueryInterfaceOf<IService>(FTransactEngine);
    if (FDataSetProvider) Services[2] = QueryInterfaceOf<IService>(FDataSetProvider);
  }
  for (const TComPtr<IService>& Service : Services)
    if (Service) OleCheck(Service->SetSessionID(ASessionID), Service.Get());
}

void TCorbaIntf::BeforeClose() {
  TComPtr<ITransactEngine> Engine;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    Engine = FTransactEngine;
  }
  // Without an engine there is nothing to do, so unlike Engine this does not raise.
  if (Engine) OleCheck(Engine->SetKeepAlive(0), Engine.Get());
}

// Returns a counted reference: the service stays alive for the caller's call even if Disconnect
// clears the field meanwhile.
TComPtr<ITransactEngine> TCorbaIntf::Engine() {
  std::lock_guard<std::mutex> Guard(FLock);
  if (!FTransactEngine) RaiseNotConnected();
  return FTransactEngine;
}

// Raises in two cases: no connection, through Engine, or an engine that does not give the extended
// interface.
TComPtr<ITransactEngineEx> TCorbaIntf::EngineEx() {
  TComPtr<ITransactEngineEx> Ex = QueryInterfaceOf<ITransactEngineEx>(Engine());
  if (!Ex) throw Exception("Ошибка получения интерфейса ITransactEngineEx");
  return Ex;
}

// Takes over ABuffer from a finished call whose result is ACall. The bytes are copied by length,
// so zero bytes survive, and the buffer is freed before the check that may raise. A missing buffer
// or a length of zero or less gives an empty result.
std::string TCorbaIntf::TakeResult(HRESULT ACall, void* ABuffer, int32_t ALength, IUnknown* AObject) {
  std::string Result;
  if (Succeeded(ACall) && ABuffer && ALength > 0) Result.assign(static_cast<const char*>(ABuffer), ALength);
  CoTaskMemFree(ABuffer);
  OleCheck(ACall, AObject);
  try {
    // The limit keeps a small packed answer from filling the memory when it is unpacked; going
    // over it is reported with the size and the engine's location.
    DecompressIfMarked(Result, FMaxUnpackedSize);
  } catch (const EZPayloadTooLarge&) {
    throw Exception("Распакованный ответ сервера больше " + SizeText(FMaxUnpackedSize) +
                    ", распаковка прервана: " + FTransactEngineLocation);
  }
  return Result;
}

void TCorbaIntf::ProcessJob(const std::string& ATask, bool ACompress, std::string& AResult) {
  // A copy, because compression replaces the text in place and the caller's task must stay as it
  // was.
  std::string Data = ATask;
  if (ACompress) CompressIfLarge(Data);
  // The length travels as a signed 32-bit number. Tested after compression, so what counts is the
  // size actually sent.
  if (Data.size() > static_cast<size_t>(INT32_MAX)) throw Exception("Задание больше 2 ГБ не может быть передано");
  TComPtr<ITransactEngineEx> Ex = EngineEx();
  int32_t Length = 0;
  void* Buffer = nullptr;
  HRESULT Result = Ex->ProcessJob(static_cast<int32_t>(Data.size()), Data.data(), &Length, &Buffer);
  // AResult is assigned only once TakeResult has succeeded; on an exception it keeps its former
  // value.
  AResult = TakeResult(Result, Buffer, Length, Ex.Get());
}

void TCorbaIntf::FetchJob(int AJobID, std::string& AResult) {
  TComPtr<ITransactEngineEx> Ex = EngineEx();
  int32_t Length = 0;
  void* Buffer = nullptr;
  // The buffer comes back as in ProcessJob and becomes TakeResult's to free.
  HRESULT Result = Ex->FetchJob(AJobID, &Length, &Buffer);
  AResult = TakeResult(Result, Buffer, Length, Ex.Get());
}

int TCorbaIntf::StartJob(const std::string& ATask) {
  TComPtr<ITransactEngine> Service = Engine();
  int32_t JobID = 0;
  // The task goes as UTF-16 text and is not compressed, unlike the bytes of ProcessJob.
  OleCheck(Service->StartJob(Utf8ToUtf16(ATask).c_str(), &JobID), Service.Get());
  return JobID;
}

bool TCorbaIntf::CancelJob(int AJobID) {
  TComPtr<ITransactEngine> Service = Engine();
  int16_t Cancelled = 0;
  OleCheck(Service->CancelJob(AJobID, &Cancelled), Service.Get());
  // Any non-zero value counts as true, since COM writes true as -1 and not as 1.
  return Cancelled != 0;
}

void TCorbaIntf::GetJobStatus(int AJobID, Variant& AData) {
  TComPtr<ITransactEngine> Service = Engine();
  // AData changes only on success: CallForVariant raises before the assignment.
  AData = CallForVariant([&](VARIANT* AValue) { return Service->GetJobStatus(AJobID, AValue); }, Service.Get());
}

void TCorbaIntf::GetMetadata(const std::string& AProviderName, Variant& AData) {
  TComPtr<IDataSetProvider> Service;
  {
    // The same steps as in Engine, for the data set provider: check and copy under the lock, call
    // after it.
    std::lock_guard<std::mutex> Guard(FLock);
    if (!FDataSetProvider) RaiseNotConnected();
    Service = FDataSetProvider;
  }
  // Kept in a variable so that the pointer passed inside the lambda stays valid through the call.
  std::u16string Name = Utf8ToUtf16(AProviderName);
  AData = CallForVariant([&](VARIANT* AValue) { return Service->GetMetadata(Name.c_str(), AValue); }, Service.Get());
}

// Ties CorbaServerMode to this class, so it must run before a connection of that mode is asked
// for. The factory only reads the settings, and raises when locations are missing; the server is
// not contacted until Connect.
void RegisterCorbaTransport() {
  SetServerConnectionFactory(CorbaServerMode, [](const TMemIniFile* AIniFile) -> INServerConnectionPtr {
    return std::make_shared<TCorbaIntf>(AIniFile);
  });
}
