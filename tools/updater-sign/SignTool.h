// updater-sign: the administrator's tool for signed updates. Makes a signing key,
// writes a reference folder's manifest and signature, verifies a folder, and trusts
// a public key in the machine hive. The commands live in a library so that the tests
// can reach them. One thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the command line (without the program name); its exit code: 0 done, 1
// failed (the reason on AErr), 2 wrong command line (with the usage text).
int RunUpdaterSign(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr);
