// The settings, progress and status windows for updater-win32shots, in the states
// that a user meets: made hidden, as the shot table wants them. GUI thread only.
#pragma once

#include <memory>

#include "ui/win32/Win32Controls.h"

// The settings window with the built-in components: AKind 1 with a share path
// (OK usable), 3 (no kind chosen: OK greyed).
std::unique_ptr<TWin32Form> SettingsWindowShot(int AKind);
// The wait for the client, and the progress through the files.
std::unique_ptr<TWin32Form> WaitWindowShot();
std::unique_ptr<TWin32Form> ProgressWindowShot();
// The status window of a job: a position with both buttons, or the marquee with a
// long info text and only "Отмена".
std::unique_ptr<TWin32Form> StatusWindowShot(bool AProgressMode);
