// The values that the services give as CORBA anys, as variants for the caller:
// wide and narrow texts become VT_BSTR, long VT_I4, double VT_R8, boolean VT_BOOL,
// a sequence of anys an array of variants (nested as deep as it comes), an empty
// any VT_EMPTY. Stateless; any thread.
#pragma once

#include <omniORB4/CORBA.h>

#include "server/ComBase.h"

// Fills AVariant (cleared first; the caller frees it with VariantClear). Raises
// ECallFailure for a value of another type.
void AnyToVariant(const CORBA::Any& AValue, VARIANT* AVariant);
