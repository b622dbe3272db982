// The update run controller: waits until the client that started the updater has
// ended, chooses the source from the effective update kind, drives the matching
// engine through IUpdateEngine, reports the outcome and, when started by the client
// (/UPDATEMODE), starts the client again. Called by the start-up and the settings
// window, on the GUI thread.
#pragma once

#include <string>
#include <vector>

class TProcessHandle;

// One update run. Errors of the platform's exception class are logged and shown as
// "Ошибка в процессе обновления. ..."; with /UPDATEMODE the client is then started
// again and the run ends normally, otherwise the error is raised again. Other
// thrown objects pass through.
void RunUpdate(bool AInteractive);

// Waits for the process named by /ROOTPROCESS (none, 0, or a process that has ended:
// no wait) while a progress window counts about one step a second; raises Exception
// "Не дождались завершения родительского процесса" after 100 steps. A value that is
// no integer raises EConvertError.
void WaitForRootProcess();
// The wait of WaitForRootProcess for an open process, with passes of APassMs.
void WaitForProcessEnd(TProcessHandle& AProcess, int APassMs);

// Waits up to about ten seconds for the client instance to end, removes /UPDATEMODE
// and starts MainController.exe of the program folder with the remaining switches and
// "/AFTERUPDATE", without waiting for it or checking that it started.
void RestartClient();

// Removes the first element equal to AName (case counts); false when none is.
bool RemoveResName(std::vector<std::string>& ANames, const std::string& AName);
