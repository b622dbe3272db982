// updater-sign: signs releases for signed updates (see SignTool.h).
#include <iostream>

#include "SignTool.h"

int main(int argc, char** argv) {
  return RunUpdaterSign(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
