/*
 * Gives the arguments as UTF-8 by splitting the process's wide command line afresh, and switches
 * standard output to binary.
 */
#include "ProgramArguments.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "WideText.h"

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int Count = 0;
  LPWSTR* Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Wide) return {argv, argv + argc};  // out of memory: the ANSI form is all there is
  std::vector<std::string> Arguments;
  for (int I = 0; I < Count; ++I) Arguments.push_back(WideToUtf8(Wide[I]));
  LocalFree(Wide);
  return Arguments;
}

void SetBinaryStandardOutput() {
  // Text still buffered must go out under the old mode.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}
