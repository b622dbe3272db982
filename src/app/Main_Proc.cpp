#include "Main_Proc.h"

#include <iostream>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/Main_Form.h"
#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NServerHandlers.h"
#include "platform/SysExceptions.h"
#include "server/NServerConnHttp.h"
#include "ui/UserInteraction.h"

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
    "Other switches: /INI:<settings file> /PREFIX:<client prefix> /REGNAME:<registry name>\n"
    "/UPDATESHAREPATH:<folder> /INSTANCE\n"
    "The run log is written to <XDG_DATA_HOME>/ClientUpdater/ClientLog/NerimBoot.log.\n";


bool WantsHelp(int argc, char** argv) {
  for (int I = 1; I < argc; ++I) {
    std::string Arg = argv[I];
    if (Arg == "/?" || Arg == "-h" || Arg == "--help" || SameText(Arg, "/HELP")) return true;
  }
  return false;
}

}  // namespace

int UpdaterMain(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::cout << HelpText;
    return 0;
  }
  CommandLineSwitches() = TCommandLineSwitches::FromArgs(argc, argv);
  try {
    RegisterResultHandlers();  // process-wide, before any server request
    RegisterHttpTransport();   // before the session is initialised
    return TMainForm::Start();
  } catch (const EAbort&) {
    return 0;  // the silent abort ends the program without a message
  } catch (const std::exception& E) {
    // An error that ends the start-up: its message to the user, a failure exit code.
    std::cerr << ApplicationTitle() << ": " << E.what() << std::endl;
    return 1;
  }
}
