#include "Modules.h"

#include <dlfcn.h>

bool UnloadModuleOnce(const std::string& APath) {
  // RTLD_NOLOAD finds a loaded library without loading it, and counts one more use.
  void* Handle = dlopen(APath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!Handle) return false;
  dlclose(Handle);  // the use that the probe added
  dlclose(Handle);  // the unload itself
  return true;
}
