// Loaded libraries of the process: the entry points of a library file (loading it
// when it is not loaded yet; it then stays loaded for the process's life), whether a
// library file is loaded, and unloading it once (the start-up releases its private
// copy of the server library this way before deleting the file). Loading and
// unloading on the main thread; entry points may be asked from any thread.
#pragma once

#include <string>

// The entry point AName of the library file APath, loaded if needed. Raises EOSError
// with the loader's message when the file cannot be loaded or has no such entry point.
void* LibraryEntryPoint(const std::string& APath, const char* AName);

// Unloads the library loaded from this path once, when it is loaded; false when it
// is not loaded.
bool UnloadModuleOnce(const std::string& APath);
