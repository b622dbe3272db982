// Loaded libraries of the process: whether a library file is loaded, and unloading it
// once (the start-up releases its private copy of the server library this way before
// deleting the file). Main thread only.
#pragma once

#include <string>

// Unloads the library loaded from this path once, when it is loaded; false when it
// is not loaded.
bool UnloadModuleOnce(const std::string& APath);
