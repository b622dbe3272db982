// The binary contract of servintf.dll and the stubs of its remote services, in the
// order that they need: omniORB's headers before anything that names CORBA types.
#pragma once

#include "ServIntf.hh"
#include "server/SERVINTFLib_TLB.h"
