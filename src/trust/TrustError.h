// ETrustError: the failure of a trust check or of reading what a check needs (a key,
// a manifest, a signature). The message says what was refused and why; the update
// engines pass it on with the name of the file concerned. Plain value object.
#pragma once

#include "platform/SysExceptions.h"

UPDATER_EXCEPTION_CLASS(ETrustError, Exception);
