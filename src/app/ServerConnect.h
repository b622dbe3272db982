// The anonymous connection with the application server and the fetch of the
// updater's parameters, as the start-up and the settings window make it: a failure
// is told to the user and written to the run log, never raised.
#pragma once

#include <string>

// Opens the anonymous session and fetches the parameters; false when the server
// cannot be reached or refuses, after a box with AFailureHead, two carriage returns
// and the error's text.
bool ConnectToServer(const std::string& AFailureHead);
