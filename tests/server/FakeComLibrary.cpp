/*
 * Forwards each call to a function that the library exports, found by name; the casts must match
 * the exported signatures, which the compiler cannot check.
 */
#include "FakeComLibrary.h"

#include <sstream>

#include "platform/Modules.h"

namespace fake_com {

const std::string& LibraryPath() {
  static const std::string Path = FAKE_SERVINTF;
  return Path;
}

void Reset() { reinterpret_cast<void (*)()>(LibraryEntryPoint(LibraryPath(), "FakeComReset"))(); }

void Set(const std::string& AName, const std::string& AValue) {
  // The length goes along, so a value may contain zero bytes; a name may not.
  reinterpret_cast<void (*)(const char*, const char*, size_t)>(LibraryEntryPoint(LibraryPath(), "FakeComSet"))(
      AName.c_str(), AValue.data(), AValue.size());
}

std::vector<std::string> Calls() {
  // The stream copies the text.
  std::istringstream Log(reinterpret_cast<const char* (*)()>(LibraryEntryPoint(LibraryPath(), "FakeComLog"))());
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(Log, Line);) Lines.push_back(Line);
  return Lines;
}

}  // namespace fake_com
