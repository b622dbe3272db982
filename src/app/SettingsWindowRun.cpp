#include "SettingsWindowRun.h"

#include <exception>

#include "app/RunUpdate.h"
#include "app/ServerConnect.h"
#include "server/NServerMain.h"
#include "settings/Updater_Params.h"
#include "ui/Application.h"
#include "ui/UserInteraction.h"

namespace {

// The window's state from the parameters; a description that cannot be read is
// told in an error box, and the state keeps the components read before the error.
TSettingsWindowState ReadSettingsState() {
  TUpdaterParams& Params = UpdaterParams();
  TSettingsWindowState State(Params.UpdateKind(), Params.Path(), Params.ExPathes());
  try {
    State.AddComponents(Params.GetResData().Node);
  } catch (const std::exception& E) {
    AppMessageBox(E.what(), MB_ICONERROR);
  }
  return State;
}

}  // namespace

void StoreSettings(const TSettingsWindowState& AState) {
  TUpdaterParams& Params = UpdaterParams();
  Params.Set_UpdateKind(AState.StoredKind());
  Params.SetPath(AState.Path());
  Params.SetExPathes(AState.ExPathes());
}

TSettingsWindowRun::~TSettingsWindowRun() = default;

bool TSettingsWindowRun::Show() {
  FWindow = UserInteraction().CreateSettingsWindow(ReadSettingsState(), {[this] { Ok(); }, [this] { Cancel(); }});
  if (!FWindow) return false;
  Application().SetMainWindowShown(true);
  FWindow->Show();
  return true;
}

bool TSettingsWindowRun::ConnectForRemoteKind() {
  if (FWindow->State().StoredKind() != SettingsKindRemote || DefaultServer().Active()) return true;
  return ConnectToServer(UpdaterParams().ConnectionIni().empty() ? "Не удалось подключиться к серверу приложения. "
                                                                 : "Не удалось подключиться к серверу обновлений.");
}

void TSettingsWindowRun::Ok() {
  StoreSettings(FWindow->State());
  FOkRunning = true;
  FWindow->SetOkRunning(true);
  bool Updated = false;
  bool Ran = false;
  {
    TBusyCursor Busy;
    try {
      if (ConnectForRemoteKind()) {
        Ran = true;
        Updated = RunUpdate(true);
      }
    } catch (...) {
      // Whatever the run raised, the run controller has logged and shown it; the
      // window stays open for another try.
      Ran = false;
    }
  }
  FOkRunning = false;
  FWindow->SetOkRunning(false);
  if (Ran) {
    // Started by the client, the run has started it again whatever the outcome.
    FExitCode = Updated ? ExitSucceeded : ExitFailed;
    FWindow->Close();
    Application().Terminate();
  } else if (FCancelled) {
    EndWithoutUpdate();
  }
}

void TSettingsWindowRun::Cancel() {
  // Pressed while OK's connection or run goes on: the program ends after it.
  if (FOkRunning)
    FCancelled = true;
  else
    EndWithoutUpdate();
}

void TSettingsWindowRun::EndWithoutUpdate() {
  if (FAutomatic) {
    RestartClientAfterFailure();
    FExitCode = ExitFailed;
  }
  Application().Terminate();
}
