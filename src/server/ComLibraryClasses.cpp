/*
 * Asks a library's exported function for its class description and copies the names and
 * identifiers into a result that the caller owns. A library that cannot be loaded and one with an
 * unusable description both end in RaiseNoDescription, so callers handle a single exception type.
 */
#include "ComLibraryClasses.h"

#include "platform/Modules.h"
#include "platform/SysExceptions.h"
#include "server/ComErrors.h"

namespace {

[[noreturn]] void RaiseNoDescription(const std::string& AReason) {
  throw EOleSysError(TYPE_E_CANTLOADLIBRARY, ComErrorMessage(TYPE_E_CANTLOADLIBRARY) + "\r" + AReason);
}

}  // namespace

TComLibraryClasses DescribeLibraryClasses(const std::string& ALibraryFile) {
  TDllDescribeClasses Describe = nullptr;
  try {
    Describe = reinterpret_cast<TDllDescribeClasses>(LibraryEntryPoint(ALibraryFile, DllDescribeClassesName));
  } catch (const EOSError& E) {
    RaiseNoDescription(E.Message());
  }
  const TComLibraryInfo* Info = Describe();
  // A null class array is accepted when the count is 0; the result then has a name and an empty
  // list.
  if (!Info || !Info->Name || (Info->ClassCount && !Info->Classes))
    RaiseNoDescription(ALibraryFile + ": the library describes no classes");
  TComLibraryClasses Classes;
  Classes.LibraryName = Info->Name;
  // Entries without a name are skipped, so the list may be shorter than ClassCount.
  for (uint32_t I = 0; I < Info->ClassCount; ++I)
    if (Info->Classes[I].Name) Classes.Classes.emplace_back(Info->Classes[I].Name, Info->Classes[I].ClassID);
  return Classes;
}

HRESULT CreateObjectFromSystemRegistration(const TGUID&, TComPtr<IUnknown>&) { return REGDB_E_CLASSNOTREG; }
