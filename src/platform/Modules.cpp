#include "Modules.h"

#include <dlfcn.h>
#include <errno.h>

#include "platform/SysExceptions.h"

namespace {

// The loader reports through dlerror (no errno); its text names the file.
[[noreturn]] void RaiseLoaderError() {
  const char* Text = dlerror();
  throw EOSError(ENOENT, Text ? Text : "the library could not be loaded");
}

}  // namespace

void* LibraryEntryPoint(const std::string& APath, const char* AName) {
  // A library loaded already is taken as it is, without one more use, so that one
  // unload releases it. RTLD_LOCAL keeps one library's symbols from resolving
  // another's; RTLD_NOW finds a missing dependency here rather than in a call.
  void* Handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (Handle) {
    dlclose(Handle);  // the use that the probe added; the library stays loaded
  } else {
    Handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) RaiseLoaderError();
  }
  dlerror();
  void* Entry = dlsym(Handle, AName);
  if (!Entry) RaiseLoaderError();
  return Entry;
}

bool UnloadModuleOnce(const std::string& APath) {
  // RTLD_NOLOAD finds a loaded library without loading it, and counts one more use.
  void* Handle = dlopen(APath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!Handle) return false;
  dlclose(Handle);  // the use that the probe added
  dlclose(Handle);  // the unload itself
  return true;
}
