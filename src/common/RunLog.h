// The run log: one time-stamped line per event, appended to a text file in the user's
// roaming application data folder (the message box is AppMessageBox of
// ui/UserInteraction.h). Writing a line
// never fails its caller. Called from the GUI thread; the file is open only during
// one WriteLog call.
#pragma once

#include <exception>
#include <string>

#include "common/ClientNames.h"
#include "common/DateTime.h"

// The log folder, ending with a path separator; empty until InitLogFolder.
extern std::string LogFolder;

// Sets LogFolder below the roaming application data folder and creates it. Raises
// when the application data folder cannot be had; a failure to create the log
// folder itself is not reported (later lines are then lost).
void InitLogFolder();

// "NerimBoot.log", or "NerimBoot_<LogSuffix>.log".
std::string LogFileName();
// The time stamp of a line: "dd.mm.yyyy hh:mm:ss", the date alone at midnight.
std::string FormatLogTime(TDateTime AValue);

// Appends "<time> <text>" and a CR LF line end, in the locale's character set; the
// control characters of the text are escaped (EscapeControlChars), so that a line
// is always one line. Never raises: a line that cannot be written is lost, and so
// is a line written before InitLogFolder.
void WriteLog(const std::string& AText);
// Writes "<class name>: <message>". Never raises.
void LogException(const std::exception& AError);
