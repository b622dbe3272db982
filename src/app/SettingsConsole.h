// What the settings window shows, printed for a run without a display: the update
// kind, the share folder, the alternative folders and the components.
#pragma once

#include <ostream>

void PrintSettings(std::ostream& AOut);
