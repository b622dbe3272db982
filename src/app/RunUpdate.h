// The update run controller: waits until the client that started the updater has
// ended, chooses the source from the effective update kind, drives the matching
// engine through IUpdateEngine, reports the outcome and, when started by the client
// (/UPDATEMODE), starts the client again. Called by the start-up and the settings
// window, on the GUI thread.
#pragma once

#include <string>
#include <vector>

class TProcessHandle;

// One update run; true when the client folder is level with the source (updated,
// or nothing was to do), false when the run failed or another run held the folder.
// A failure is logged; an error of the platform's exception class is also shown as
// "Ошибка в процессе обновления. ...", the silent abort (EAbort: a handled server
// error, a declined question) and a stop at the end of the session (ERunStopped)
// only logged. With /UPDATEMODE every failure, of any kind, ends with the client
// started again and false; without it the error is raised again (objects of other
// classes pass through unreported).
bool RunUpdate(bool AInteractive);

// The end of an automatic run that never reached the update (a start-up error, a
// failed connection): logs "Controller stopping...", waits for the client as the
// update would have (a failed wait is logged) and starts it again.
void RestartClientAfterFailure();

// Waits for the process named by /ROOTPROCESS (none, 0, or a process that has ended:
// no wait) while a progress window counts about one step a second; raises Exception
// "Не дождались завершения родительского процесса" after 100 steps, and ERunStopped
// at a step after a stop request. A value that is no integer raises EConvertError.
void WaitForRootProcess();
// The wait of WaitForRootProcess for an open process, with passes of APassMs.
void WaitForProcessEnd(TProcessHandle& AProcess, int APassMs);

// Waits up to about ten seconds for the client instance to end, removes /UPDATEMODE
// in every form (/UPDATEMODE:1 too) and starts MainController.exe of the program
// folder with the remaining switches and "/AFTERUPDATE", without waiting for it; a
// program that cannot be started at all is logged. Never raises.
void RestartClient();

// Removes the first element equal to AName (case counts); false when none is.
bool RemoveResName(std::vector<std::string>& ANames, const std::string& AName);
