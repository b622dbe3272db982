#include "Memory.h"

// Windows gives large pages only to processes with the "lock pages" right, and only
// through allocations made for them: there is nothing to advise.
bool TryAdviseHugePages(void*, size_t) { return false; }
