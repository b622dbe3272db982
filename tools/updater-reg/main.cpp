// updater-reg: lists, exports, imports and edits the registry hives of Updater.
#include <iostream>

#include "RegTool.h"

int main(int argc, char** argv) {
  return RunUpdaterReg(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
