/*
 * Lists the classes of a type library file and creates objects from the system's registration,
 * passing class identifiers to and from the platform layer as raw bytes.
 */
#include "ComLibraryClasses.h"

#include <cstring>

#include "platform/ComRuntime.h"
#include "platform/SysExceptions.h"
#include "server/ComErrors.h"

// The copies below move sizeof(TGUID) bytes to and from 16-byte identifiers, so another size would
// overrun them.
static_assert(sizeof(TGUID) == 16, "a class identifier has the system's GUID layout");

// A load failure keeps its error code but gets a new text, the message and the file parted by a
// carriage return; other exceptions pass unchanged.
TComLibraryClasses DescribeLibraryClasses(const std::string& ALibraryFile) {
  TTypeLibraryClasses Library;
  try {
    Library = ReadTypeLibraryClasses(ALibraryFile);
  } catch (const EOleSysError& E) {
    // The text of the loader's code as the program words it, and the file.
    throw EOleSysError(E.ErrorCode(), ComErrorMessage(E.ErrorCode()) + "\r" + ALibraryFile);
  }
  TComLibraryClasses Classes;
  Classes.LibraryName = Library.LibraryName;
  for (const TTypeLibraryClass& Class : Library.Classes) {
    TGUID ClassID;
    std::memcpy(&ClassID, Class.ClassID, sizeof ClassID);
    Classes.Classes.emplace_back(Class.Name, ClassID);
  }
  return Classes;
}

// Success without an object becomes E_POINTER, so a success code means AObject is set.
HRESULT CreateObjectFromSystemRegistration(const TGUID& AClassID, TComPtr<IUnknown>& AObject) {
  uint8_t ClassID[16];
  std::memcpy(ClassID, &AClassID, sizeof ClassID);
  HRESULT Result = CreateRegisteredObject(ClassID, AObject.PutVoid());
  if (Succeeded(Result) && !AObject) Result = E_POINTER;
  return Result;
}
