#include "ClientLibraries.h"

void RegisterClientLibraries(const std::string& AProgramFolder) {
  // The component-library support (class factories from library files) is not part
  // of this build yet; until it is, there is nothing to register.
  (void)AProgramFolder;
}
