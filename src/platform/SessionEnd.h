// The end of the user's session (SIGTERM, SIGHUP): the signals are blocked and read
// through a descriptor that the event loop watches, so the handling runs as an
// ordinary event on the main thread. Install before any other thread starts, so
// that every thread inherits the blocked mask.
#pragma once

#include <functional>

class TEventLoop;

// Blocks SIGTERM and SIGHUP and calls AHandler on the loop's thread when one arrives.
void WatchSessionEnd(TEventLoop& ALoop, std::function<void()> AHandler);
