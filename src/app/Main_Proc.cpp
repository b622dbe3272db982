#include "Main_Proc.h"

#include <iostream>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/Main_Form.h"
#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NServerHandlers.h"
#include "platform/ComRuntime.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"
#include "server/NServerConnCorba.h"
#include "server/NServerConnHttp.h"
#include "common/ShownText.h"
#include "ui/UserInteraction.h"

namespace {

std::string HelpText() {
  const std::string Log = RoamingAppDataFolderHint() + PathDelim + "ClientUpdater" + PathDelim + "ClientLog" +
                          PathDelim + "NerimBoot.log";
  return
    "updater.exe: keeps the client folder of the application level with its reference copy.\n"
    "\n"
    "  updater.exe /UPDATEMODE /ROOTPROCESS:<pid> [switches of the client]\n"
    "      started by the client: waits for it to end, updates silently, starts it again\n"
    "  updater.exe\n"
    "      started by hand: shows the update settings\n"
    "  updater.exe /?\n"
    "      shows this text (with /UPDATEMODE, /?, -h and --help are the client's and passed on)\n"
    "\n"
    "Other switches: /INI:<settings file> /PREFIX:<client prefix> /REGNAME:<registry name>\n"
    "/UPDATESHAREPATH:<folder> /INSTANCE\n"
    "The run log is written to " + Log + ".\n"
    "Exit codes: 0 updated or nothing to do, 1 failed (the client is started again all the same),\n"
    "2 the settings were only shown.\n";
}


// A help switch asks for this text only when the updater was started by hand; among
// the switches that the client passes on with /UPDATEMODE it is the client's own.
bool WantsHelp() {
  const TCommandLineSwitches& Switches = CommandLineSwitches();
  if (Switches.HasSwitch("/UPDATEMODE")) return false;
  for (const std::string& Arg : Switches.Entries())
    if (Arg == "/?" || Arg == "-h" || Arg == "--help" || SameText(Arg, "/HELP")) return true;
  return false;
}

// The help and the errors that end the start-up: in a box where the program has no
// terminal and a box can be shown, else on the terminal.
void ShowHelp() {
  const std::string Text = HelpText();
  if (!UserInteraction().ShowProgramText(Text, ApplicationTitleText, MB_ICONINFORMATION)) std::cout << Text;
}

void ShowStartupError(const std::string& AMessage) {
  if (!UserInteraction().ShowProgramText(AMessage, ApplicationTitle(), MB_ICONERROR))
    WriteTerminalLine(std::cerr, ApplicationTitle() + ": " + AMessage);
}

}  // namespace

int UpdaterMain(int argc, char** argv) {
  CommandLineSwitches() = TCommandLineSwitches::FromArgs(argc, argv);
  if (WantsHelp()) {
    ShowHelp();
    return ExitSucceeded;
  }
  // The main (GUI) thread creates the transport's component objects and shows the
  // system's dialogs.
  TComThreadScope Com(TComApartment::SingleThreaded);
  try {
    RegisterResultHandlers();  // process-wide, before any server request
    RegisterHttpTransport();   // before the session is initialised
    RegisterCorbaTransport();
    return TMainForm::Start();
  } catch (const EAbort&) {
    return ExitSucceeded;  // the silent abort ends the program without a message
  } catch (const std::exception& E) {
    // An error that ends the start-up: its message to the user, a failure exit code.
    ShowStartupError(E.what());
    return ExitFailed;
  } catch (...) {
    ShowStartupError("неизвестная ошибка");
    return ExitFailed;
  }
}
