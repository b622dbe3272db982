// How this system describes the component classes of a library file and creates an
// object of a class that no library was registered for. Windows: the library's type
// library (read without registering it) and the system's registration of classes.
// Linux, which has no COM: the library's own description of its classes (its
// DllDescribeClasses export) and no registration to fall back to. Stateless; any
// thread (which must have initialised COM where the system has it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "server/ComBase.h"

struct TComLibraryClasses {
  std::string LibraryName;
  std::vector<std::pair<std::string, TGUID>> Classes;  // class name, class identifier
};

// Raises EOleSysError (the loader's result code and text) when the file cannot be
// read or describes no classes.
TComLibraryClasses DescribeLibraryClasses(const std::string& ALibraryFile);

// An object of the class through the system's registration; the result code of the
// system (REGDB_E_CLASSNOTREG where there is no registration).
HRESULT CreateObjectFromSystemRegistration(const TGUID& AClassID, TComPtr<IUnknown>& AObject);
