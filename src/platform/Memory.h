// Hints to the system about how large memory buffers are used. Stateless; any
// thread may call it. The caller keeps owning the memory it names.
#pragma once

#include <cstddef>

// Asks that the whole huge pages inside [AAddress, AAddress + ASize) be backed by huge
// pages, so that filling a large fresh buffer takes a few page faults instead of one
// per small page. Call it before the buffer is first written. A hint only: gives
// false when the system did not take it, which changes nothing but speed.
bool TryAdviseHugePages(void* AAddress, size_t ASize);
