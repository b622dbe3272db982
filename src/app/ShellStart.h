// Starting another program as the shell would open it: the program file with a
// parameter text, detached, neither waited for nor checked. The parameter text is
// split back into arguments by the rule that GetSwitchesText writes, so the switches
// arrive exactly as they were. Stateless; called on the GUI thread.
#pragma once

#include <string>

// Starts AFile with the arguments of AParameters; false when it could not be
// started (the reason in GetLastOSError()).
bool ShellOpen(const std::string& AFile, const std::string& AParameters);
