/*
 * Maps class names to identifiers and identifiers to library files, and creates objects from those
 * files. RegisterLibraryClasses fills both maps, directly or through RegisterLibraries. Creation
 * by name goes through ClassIDFromName to CreateComObjectEx, which prefers a registered library
 * and otherwise asks the system. One lock guards both maps and is not held while an object is
 * created.
 */
#include "KsComObj.h"

#include <map>
#include <mutex>

#include "common/NSysUtils.h"
#include "platform/FileSystem.h"
#include "platform/Modules.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"
#include "server/ComLibraryClasses.h"
#include "server/ComErrors.h"

namespace {

// The process-wide register of component classes.
struct TClassRegister {
  std::mutex Lock;
  std::map<std::string, TGUID> ClassIDs;     // "LIBRARY.CLASS" -> class identifier
  std::map<TGUID, std::string> Libraries;    // class identifier -> library file
};

// Built on the first call; the language makes that first call safe to run from several threads at
// once.
TClassRegister& Register() {
  static TClassRegister Instance;
  return Instance;
}

// "*" any run, "?" any one character, ASCII letters without regard to case; "*.*"
// is every name, as the system's file search takes it.
bool MatchesWildcard(const std::string& AName, const std::string& AMask) {
  if (AMask == "*.*") return true;
  // StarM is the place of the last "*" in the mask, StarN the place in the name up to which that
  // star has taken characters.
  size_t N = 0, M = 0, StarM = std::string::npos, StarN = 0;
  auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; };
  while (N < AName.size()) {
    if (M < AMask.size() && (AMask[M] == '?' || Lower(AMask[M]) == Lower(AName[N]))) {
      ++N;
      ++M;
    } else if (M < AMask.size() && AMask[M] == '*') {
      StarM = M++;
      StarN = N;
    } else if (StarM != std::string::npos) {
      // On a mismatch the last star takes one more character and matching resumes just after it.
      // For "aab" and "*ab" the first try fails at the second "a"; the star then takes the first
      // "a" and "ab" fits.
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (M < AMask.size() && AMask[M] == '*') ++M;
  // With the trailing stars passed over, anything still left in the mask asks for characters the
  // name does not have.
  return M == AMask.size();
}

void CreateThroughFactory(const TGUID& AClassID, const std::string& ALibraryFile, TComPtr<IUnknown>& AObject) {
  auto GetClassObject =
      reinterpret_cast<TDllGetClassObject>(LibraryEntryPoint(ALibraryFile, DllGetClassObjectName));
  TComPtr<IClassFactory> Factory;
  // Whatever code the library gives, the caller sees CLASS_E_CLASSNOTAVAILABLE.
  if (GetClassObject(&AClassID, &IClassFactory::IID, Factory.PutVoid()) != S_OK || !Factory)
    throw EOleSysError(CLASS_E_CLASSNOTAVAILABLE,
                       "Не найдена подходящая class factory. Возможно, класс неправильно зарегистрирован");
  HRESULT Result = Factory->CreateInstance(nullptr, IUnknown::IID, AObject.PutVoid());
  // Success without an object becomes a failure, so that OleCheck raises and no caller gets an
  // empty pointer.
  if (Succeeded(Result) && !AObject) Result = E_POINTER;
  OleCheck(Result, Factory.Get());
}

}  // namespace

void RegisterLibraryClasses(const std::string& ALibraryFile) {
  // The library is read before the lock is taken, so lookups on other threads do not wait for the
  // file.
  TComLibraryClasses Library = DescribeLibraryClasses(ALibraryFile);
  TClassRegister& Classes = Register();
  std::lock_guard<std::mutex> Guard(Classes.Lock);
  for (const auto& [Name, ClassID] : Library.Classes) {
    // The key is in upper case because ClassIDFromName looks up the upper-case form; the two must
    // change together.
    Classes.ClassIDs[UpperCase(Library.LibraryName + "." + Name)] = ClassID;
    Classes.Libraries[ClassID] = ALibraryFile;
  }
}

void RegisterLibraries(const std::string& AFolder, const std::string& AMask) {
  std::string Folder = NormalizePath(AFolder);
  std::string Mask = NormalizePath(AMask);
  std::string Native = ToNativePath(Folder.empty() ? "." : Folder);
  // An exception from one library ends the loop; the libraries before it stay registered.
  for (const std::string& Name : FileSystem().ListNames(Native)) {
    std::string Path = Native + PathDelim + Name;
    // A folder whose name matches is no library: it is passed over.
    if (MatchesWildcard(Name, Mask) && !FileSystem().DirectoryExists(Path)) RegisterLibraryClasses(Path);
  }
}

TGUID ClassIDFromName(const std::string& AName) {
  TClassRegister& Classes = Register();
  std::lock_guard<std::mutex> Guard(Classes.Lock);
  auto Found = Classes.ClassIDs.find(UpperCase(AName));
  if (Found == Classes.ClassIDs.end()) throw EOleError("Класс " + AName + " не зарегистрирован.");
  return Found->second;
}

// ALibraryFile is left as it was when the class is not found. The name is copied under the lock,
// so a later registration cannot change it in the caller's hands.
bool FindClassLibrary(const TGUID& AClassID, std::string& ALibraryFile) {
  TClassRegister& Classes = Register();
  std::lock_guard<std::mutex> Guard(Classes.Lock);
  auto Found = Classes.Libraries.find(AClassID);
  if (Found == Classes.Libraries.end()) return false;
  ALibraryFile = Found->second;
  return true;
}

TComPtr<IUnknown> CreateComObjectFromLibrary(const TGUID& AClassID, const std::string& ALibraryFile) {
  TComPtr<IUnknown> Object;
  try {
    CreateThroughFactory(AClassID, ALibraryFile, Object);
  } catch (Exception& E) {
    // The caught exception itself is changed and then thrown on, so its type and error code
    // survive with the longer message.
    E.SetMessage(E.Message() + "\r\rОшибка при создании COM-объекта:\rБиблиотека: " + ALibraryFile +
                 "\rКласс: " + GUIDToString(AClassID));
    throw;
  }
  return Object;
}

TComPtr<IUnknown> CreateComObjectEx(const TGUID& AClassID) {
  std::string Library;
  // A registered library decides alone: if it fails, its error goes to the caller and the system's
  // registration is not tried.
  if (FindClassLibrary(AClassID, Library)) return CreateComObjectFromLibrary(AClassID, Library);
  TComPtr<IUnknown> Object;
  HRESULT Result = CreateObjectFromSystemRegistration(AClassID, Object);
  // Whatever the system said, the caller learns that the class is not registered.
  if (Failed(Result))
    throw EOleSysError(REGDB_E_CLASSNOTREG, "Класс " + GUIDToString(AClassID) + " не зарегистрирован.");
  return Object;
}

TComPtr<IUnknown> CreateComObjectByName(const std::string& AName) { return CreateComObjectEx(ClassIDFromName(AName)); }
