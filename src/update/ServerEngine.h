// The engine that updates from the application server, as the run controller
// creates it. GUI thread only.
#pragma once

#include <memory>

#include "update/UpdateEngine.h"

// A new server engine. This build has none: it raises ENError saying that the
// update from the application server is not available.
std::shared_ptr<IUpdateEngine> CreateServerEngine();
