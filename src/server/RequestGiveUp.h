// The give-up flag of the requests of the calling thread. A thread that sends
// requests whose answers its owner may stop wanting (the update engine's requests
// ahead) points it at a flag of its owner; once that flag is set, a transfer on the
// thread stops at its next progress call (within about a second, however slowly the
// server answers) as it does when the user's session ends. A thread without one (the
// default) never gives up for it. Each thread sets its own.
#pragma once

#include <atomic>

// Points the calling thread's flag at AFlag (nullptr: none); the flag must outlive
// the thread's requests.
void SetRequestGiveUpFlag(const std::atomic<bool>* AFlag);
// Whether the calling thread's flag is set.
bool RequestGivenUp();
