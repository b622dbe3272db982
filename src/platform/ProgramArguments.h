// The program's command-line arguments as UTF-8 text: on POSIX argv as it is; on
// Windows the system's UTF-16 command line split by its own rule (argv there is in
// the ANSI code page, which cannot hold every name). Call it on the main thread.
#pragma once

#include <string>
#include <vector>

// Every argument, the program's name first.
std::vector<std::string> ProgramArguments(int argc, char** argv);
