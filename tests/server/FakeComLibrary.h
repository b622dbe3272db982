// The fake servintf.dll of the component tests: its path, and its extra entry points
// that reset it, set its answers and give the calls it recorded.
#pragma once

#include <string>
#include <vector>

namespace fake_com {

const std::string& LibraryPath();
void Reset();
// "fail" (the call to fail, "Class.Method"), "result" (job result bytes), "no-ex".
void Set(const std::string& AName, const std::string& AValue);
// The calls recorded since the last Reset, one "Class.Method(args)" each.
std::vector<std::string> Calls();

}  // namespace fake_com
