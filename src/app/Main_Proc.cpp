#include "Main_Proc.h"

#include <iostream>
#include <string>

#include "common/RunLog.h"
#include "platform/SysExceptions.h"

namespace {

const char* HelpText =
    "updater.exe: keeps the client folder of the application level with its reference copy.\n"
    "\n"
    "  updater.exe /UPDATEMODE /ROOTPROCESS:<pid> [switches of the client]\n"
    "      started by the client: waits for it to end, updates silently, starts it again\n"
    "  updater.exe\n"
    "      started by hand: shows the update settings\n"
    "  updater.exe /?\n"
    "      shows this text\n"
    "\n"
    "The run log is written to <XDG_DATA_HOME>/ClientUpdater/ClientLog/NerimBoot.log.\n";

bool WantsHelp(int argc, char** argv) {
  for (int I = 1; I < argc; ++I) {
    std::string Arg = argv[I];
    if (Arg == "/?" || Arg == "-h" || Arg == "--help" || Arg == "/HELP") return true;
  }
  return false;
}

}  // namespace

int UpdaterMain(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::cout << HelpText;
    return 0;
  }
  try {
    InitLogFolder();
    WriteLog("Updater is starting..");
  } catch (const EAbort&) {
    // The silent abort ends the program without a message.
  } catch (const std::exception& E) {
    LogException(E);
    std::cerr << E.what() << std::endl;
    return 1;
  }
  return 0;
}
