/*
 * Splits the parameter text into arguments and starts the program detached.
 */
#include "ShellStart.h"

#include "app/CommandLine.h"
#include "platform/Process.h"

bool ShellOpen(const std::string& AFile, const std::string& AParameters) {
  return StartDetachedProcess(AFile, SplitCommandLine(AParameters));
}
