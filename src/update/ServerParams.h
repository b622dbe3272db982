// The updater's parameters from the application server: the resource description,
// the server's default update kind, the share folders and the connection settings of
// a separate update server, fetched with one "get_resource_description" request;
// and the session with that update server. Main thread only.
#pragma once

#include <memory>
#include <string>

class TNServer;

// Asks the process-wide session for the parameters and stores those given (present
// and not empty) in the process-wide parameters. Server, task and XML errors pass on;
// what was stored before an error stays.
void LoadParamsFromServer();
// Stores the parameters of a "get_resource_description" result text (after its
// warnings and hints are shown and removed).
void StoreParamsFromServer(const std::string& AResultText);

// Opens a session with the update server of the connection settings that the server
// supplied: false and no session when there are none. A failure frees the session
// and passes on.
bool GetUpdateServerConnection(std::unique_ptr<TNServer>& AServer);
