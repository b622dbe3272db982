// What the system does with server results beyond the raw error check: the three
// error handlers (ignorable errors, code 8, the lost connection), the session
// restore procedure that the code 8 handler calls, and the warnings and hints that a
// result document may carry (shown, then removed). The handlers live in the
// process-wide registry from the start-up to the end of the process. Main thread
// only.
#pragma once

#include <functional>
#include <string>

#include "common/XMLUtils.h"
#include "server/NServerIntf.h"
#include "ui/DialogTypes.h"

// The error code of a session that the server no longer knows.
inline constexpr int SessionLostErrorCode = 8;

// Ignorable errors: the error list dialog asks; "Да" and "Да для всех" repeat the job
// with ignore requests (codes and parameters, or codes only). The error is handled
// whatever the answer.
void DefaultErrorHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo);
// The session restore procedure: true when it has made the session usable again.
// Process-wide, empty unless a user of the layer sets it.
std::function<bool()>& SessionRestoreProc();
// False when no procedure is set, otherwise its answer.
bool TryRestoreSession();

// Code 8: the session restore procedure, or the end of the program.
void Code8Handler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo);
// E_ABORT with an open session: logs the error's message on one line and asks
// whether to try again.
void ConnectionLostHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo);

// Registers the three handlers; the start-up calls it once (a second call fails with
// the registry's duplicate error).
void RegisterResultHandlers();

// The error list dialog's view of an error.
TNErrorDlgData ErrorDlgData(INServerError& AError);
TNErrorDlgData ErrorDlgData(const ENError& AError, bool ACanIgnore);

// Shows the warnings and then the hints of the result document and gives the
// document without them; an empty text gives an empty document. Raises "Error
// loading XML" for a text that does not parse.
TXMLRoot ProcessResultNotes(const std::string& AResultData);
// The same for a result text handed over: the document is parsed where the text lies
// and keeps it, so that a large answer is not copied.
TXMLRoot ProcessResultNotes(std::string&& AResultData);
// The same, serialised.
std::string ProcessResultNotesText(const std::string& AResultData);
