/*
 * Loads a built library with dlopen and looks up its two entry points; a failure is reported to
 * the running test, and Loaded() then stays false.
 */
#include "ServIntfLibrary.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

TServIntfLibrary::TServIntfLibrary(const std::string& APath) {
  void* Handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    ADD_FAILURE() << "dlopen " << APath << ": " << dlerror();
    return;
  }
  FDescribe = reinterpret_cast<TDllDescribeClasses>(dlsym(Handle, DllDescribeClassesName));
  FGetClassObject = reinterpret_cast<TDllGetClassObject>(dlsym(Handle, DllGetClassObjectName));
  if (!Loaded()) ADD_FAILURE() << APath << " lacks an entry point";
}
