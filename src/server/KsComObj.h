// Component objects from library files that the program names itself, without any
// system registration: a process-wide register of component classes (by library and
// class name, and by class identifier with the library file it came from), filled
// from each library's description of its classes, and the creation of objects of a
// registered class through the library's own class factory. The register only grows;
// a later registration of the same name or identifier replaces the earlier entry.
// Libraries are registered on the main thread; the register may be read and objects
// created on any thread.
#pragma once

#include <string>

#include "server/ComBase.h"

// Registers every component class that the library describes (its type library on
// Windows). Raises EOleSysError (the loader's code, with its reason) when the file
// cannot be loaded or describes no classes.
void RegisterLibraryClasses(const std::string& ALibraryFile);
// RegisterLibraryClasses for each file of the folder whose name matches the mask
// ("*" and "?", without regard to case). No match does nothing.
void RegisterLibraries(const std::string& AFolder, const std::string& AMask);

// The class identifier of "Library.Class" in any case; EOleError
// "Класс <name> не зарегистрирован." when it is not registered.
TGUID ClassIDFromName(const std::string& AName);
// Whether the class is registered, and the library file it came from.
bool FindClassLibrary(const TGUID& AClassID, std::string& ALibraryFile);

// A new object of the class, through the class factory of the library file (loaded
// when it is not, and kept loaded). Any failure is raised with its message followed
// by the library file and the class identifier.
TComPtr<IUnknown> CreateComObjectFromLibrary(const TGUID& AClassID, const std::string& ALibraryFile);
// From the registered library of the class, else through the system's registration
// of classes (Windows; Linux has none); EOleSysError "Класс {...} не зарегистрирован."
// when neither gives the object.
TComPtr<IUnknown> CreateComObjectEx(const TGUID& AClassID);
TComPtr<IUnknown> CreateComObjectByName(const std::string& AName);
