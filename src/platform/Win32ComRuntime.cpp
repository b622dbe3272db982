/*
 * Lists the component classes of a type library, creates objects by class identifier, and ties a
 * thread's COM initialisation to a scope. ReadTypeLibraryClasses walks the library's entries and
 * lets ReadClass pick out the component classes; a failing call ends the walk with an EOleSysError
 * that carries the system's text. CreateRegisteredObject hands its result code back instead of
 * throwing. COM must be initialised on the thread before an object is created, so a
 * TComThreadScope has to outlive the objects made under it.
 */
#include "ComRuntime.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>

#include "SysExceptions.h"
#include "WideText.h"

namespace {

// The system's text for a result code, without the line end.
std::string ResultText(HRESULT ACode) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address here,
  // hence the cast of &Text below and the LocalFree.
  wchar_t* Text = nullptr;
  DWORD Length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, static_cast<DWORD>(ACode), 0, reinterpret_cast<wchar_t*>(&Text), 0,
                                nullptr);
  std::wstring Message = Length && Text ? std::wstring(Text, Length) : std::wstring();
  if (Text) LocalFree(Text);
  while (!Message.empty() && (Message.back() == L'\r' || Message.back() == L'\n' || Message.back() == L' '))
    Message.pop_back();
  if (!Message.empty()) return WideToUtf8(Message);
  // Eight hexadecimal digits and the terminator take 9 of the 16 characters: 0x80040154 without a
  // system text gives "OLE error 80040154".
  char Code[16];
  std::snprintf(Code, sizeof Code, "%08lX", static_cast<unsigned long>(ACode));
  return std::string("OLE error ") + Code;
}

// Releases a COM interface when it goes out of scope.
template <class T>
struct TReleaseOnExit {
  T* Object = nullptr;
  ~TReleaseOnExit() {
    // Runs on a throw as well, so the callers need no release of their own on their error paths.
    if (Object) Object->Release();
  }
};

// Name and identifier of the component class at AIndex; false for other kinds.
bool ReadClass(ITypeLib* ALibrary, UINT AIndex, TTypeLibraryClass& AClass) {
  TYPEKIND Kind;
  if (FAILED(ALibrary->GetTypeInfoType(AIndex, &Kind)) || Kind != TKIND_COCLASS) return false;
  TReleaseOnExit<ITypeInfo> Info;
  HRESULT Result = ALibrary->GetTypeInfo(AIndex, &Info.Object);
  if (FAILED(Result)) throw EOleSysError(Result, ResultText(Result));
  BSTR Name = nullptr;
  // MEMBERID_NIL asks for the name of the type itself, not of one of its members. The returned
  // BSTR belongs to the caller.
  Result = Info.Object->GetDocumentation(MEMBERID_NIL, &Name, nullptr, nullptr, nullptr);
  if (FAILED(Result)) throw EOleSysError(Result, ResultText(Result));
  AClass.Name = Name ? WideToUtf8(Name) : std::string();
  SysFreeString(Name);
  TYPEATTR* Attributes = nullptr;
  Result = Info.Object->GetTypeAttr(&Attributes);
  if (FAILED(Result)) throw EOleSysError(Result, ResultText(Result));
  // The identifier has to be copied before ReleaseTypeAttr, which gives the attributes back to the
  // type.
  std::memcpy(AClass.ClassID, &Attributes->guid, sizeof AClass.ClassID);
  Info.Object->ReleaseTypeAttr(Attributes);
  return true;
}

}  // namespace

TComThreadScope::TComThreadScope(TComApartment AApartment) {
  DWORD Mode = AApartment == TComApartment::SingleThreaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  // S_FALSE (initialised already in this mode) also needs its CoUninitialize;
  // RPC_E_CHANGED_MODE (another mode) does not, and the thread keeps its mode.
  FInitialized = SUCCEEDED(CoInitializeEx(nullptr, Mode));
}

// COM counts initialisations per thread, so the scope must end on the thread that began it.
TComThreadScope::~TComThreadScope() {
  if (FInitialized) CoUninitialize();
}

TTypeLibraryClasses ReadTypeLibraryClasses(const std::string& ALibraryFile) {
  TReleaseOnExit<ITypeLib> Library;
  // REGKIND_NONE loads the library without registering it.
  HRESULT Result = LoadTypeLibEx(Utf8ToWide(ALibraryFile).c_str(), REGKIND_NONE, &Library.Object);
  if (FAILED(Result)) throw EOleSysError(Result, ResultText(Result));
  TTypeLibraryClasses Classes;
  BSTR Name = nullptr;
  // Index -1 names the library itself; its types start at 0.
  Result = Library.Object->GetDocumentation(-1, &Name, nullptr, nullptr, nullptr);
  if (FAILED(Result)) throw EOleSysError(Result, ResultText(Result));
  Classes.LibraryName = Name ? WideToUtf8(Name) : std::string();
  SysFreeString(Name);
  UINT Count = Library.Object->GetTypeInfoCount();
  for (UINT I = 0; I < Count; ++I) {
    TTypeLibraryClass Class;
    if (ReadClass(Library.Object, I, Class)) Classes.Classes.push_back(std::move(Class));
  }
  return Classes;
}

int32_t CreateRegisteredObject(const uint8_t (&AClassID)[16], void** AObject) {
  CLSID ClassID;
  // The 16 bytes are taken in the memory layout of a CLSID, the same that ReadClass copies out, so
  // no byte order is changed on the way.
  std::memcpy(&ClassID, AClassID, sizeof ClassID);
  return CoCreateInstance(ClassID, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, AObject);
}
