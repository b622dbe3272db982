// updater-reg: lists, exports, imports and edits the registry hives of Updater.
#include <iostream>

#include "RegTool.h"
#include "platform/ProgramArguments.h"

int main(int argc, char** argv) {
  // An export written to standard output is UTF-16 with CR LF line ends already.
  SetBinaryStandardOutput();
  std::vector<std::string> Args = ProgramArguments(argc, argv);
  if (!Args.empty()) Args.erase(Args.begin());  // the program's name
  return RunUpdaterReg(Args, std::cout, std::cerr);
}
