// Registration of the client's component libraries for creation without a system
// registry, done at start-up when the program runs under another name than
// updater.exe (as a part of the client). Called on the GUI thread.
#pragma once

#include <string>

// Registers the libraries that the setting "LibPath" names, or every "*.ocx" of
// the program folder.
void RegisterClientLibraries(const std::string& AProgramFolder);
