#include "ComRuntime.h"

// No component runtime on this system: threads need no initialisation.
TComThreadScope::TComThreadScope(TComApartment) {}
TComThreadScope::~TComThreadScope() = default;
