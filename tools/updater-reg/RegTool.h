// The command line of updater-reg, the administrator's tool for the registry hives:
// parses the arguments, runs one command, reports failures on the error stream.
// One thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the command of AArgs (the arguments without the program name); gives the exit
// code: 0 done, 1 the command failed (unknown key, malformed file, bad value, database
// error), 2 the command line is wrong.
int RunUpdaterReg(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr);
