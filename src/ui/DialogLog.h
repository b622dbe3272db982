// Every message that a dialog puts in front of the user also goes to the run log,
// as one line with the answer given, so that a run that nobody watched leaves a
// record of what the user would have seen and answered. GUI thread only.
#pragma once

#include <string>

#include "ui/DialogTypes.h"

// "Сообщение (<kind>): <text>" and, for a dialog with more than one answer,
// " — ответ: <button text>". AAnswer is a modal result or a message box button code
// (the two agree for the buttons of a question).
void LogShownDialog(TMsgDlgType AType, const std::string& AText, int AAnswer, bool AQuestion);
