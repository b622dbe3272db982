// Text as it is shown where no window draws it: in the run log and on a terminal.
// Names and server texts come from outside and may hold control characters; these
// are written as escapes, so that one event stays one line and nothing in a name
// drives the terminal. Stateless; any thread.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// The text with every C0 control character and DEL escaped: "\r", "\n", "\t", and
// "\x1b" (two lower-case hex digits) for the others. Other bytes, the backslash
// included, stay as they are.
std::string EscapeControlChars(std::string_view AText);

// The text with each run of line breaks turned into one blank (none at the start,
// none after a blank): a message of several lines as one line of the run log.
std::string OneLine(std::string_view AText);

// Writes the text, escaped, as one line of the terminal and flushes it.
void WriteTerminalLine(std::ostream& AOut, std::string_view AText);
