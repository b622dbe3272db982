// The program's command line and standard output. The arguments as UTF-8 text: on
// POSIX argv as it is; on Windows the system's UTF-16 command line split by its own
// rule (argv there is in the ANSI code page, which cannot hold every name). Call
// these on the main thread.
#pragma once

#include <string>
#include <vector>

// Every argument, the program's name first.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Lets the bytes written to standard output pass as they are: on Windows the C
// runtime would otherwise write each line feed as CR LF (which breaks UTF-16 text
// and files that already end their lines with CR LF); nothing to do on POSIX.
void SetBinaryStandardOutput();
