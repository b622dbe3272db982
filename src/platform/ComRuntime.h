// The system's component runtime (COM), where the system has one: the component
// classes that a library file's type library describes (read without registering the
// library), the creation of an object through the system's registration of its
// class, and the per-thread initialisation that every thread making component calls
// needs. A platform without COM (Linux) has only the initialisation, as a no-op.
// Stateless; any thread (each thread initialises for itself).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Initialises COM for the calling thread for the object's life: the GUI thread in a
// single-threaded apartment (the system's dialogs need one), worker threads in the
// multi-threaded one. A thread that has it initialised already in another mode keeps
// that mode.
enum class TComApartment { SingleThreaded, MultiThreaded };

class TComThreadScope {
 public:
  explicit TComThreadScope(TComApartment AApartment = TComApartment::MultiThreaded);
  ~TComThreadScope();
  TComThreadScope(const TComThreadScope&) = delete;
  TComThreadScope& operator=(const TComThreadScope&) = delete;

 private:
  bool FInitialized = false;
};

// A component class of a type library: its name and identifier (the 16 bytes of the
// system's GUID layout).
struct TTypeLibraryClass {
  std::string Name;
  uint8_t ClassID[16] = {};
};

struct TTypeLibraryClasses {
  std::string LibraryName;  // the library's name from its documentation
  std::vector<TTypeLibraryClass> Classes;
};

// Windows only. Loads the type library of the file without registering it and gives
// its name and every component class with its identifier. Raises EOleSysError with
// the loader's result code and text (a file without a type library, a missing file).
TTypeLibraryClasses ReadTypeLibraryClasses(const std::string& ALibraryFile);

// Windows only. Creates an object of the class through the system's registration,
// asking for the basic interface; gives the result code (the object on success).
int32_t CreateRegisteredObject(const uint8_t (&AClassID)[16], void** AObject);
