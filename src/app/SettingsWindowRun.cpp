#include "SettingsWindowRun.h"

#include <exception>
#include <string>

#include "app/RunUpdate.h"
#include "app/ServerConnect.h"
#include "server/NServerMain.h"
#include "settings/Updater_Params.h"
#include "ui/Application.h"
#include "ui/UserInteraction.h"

TSettingsWindowState ReadSettingsState(std::string& AFailure) {
  TUpdaterParams& Params = UpdaterParams();
  TSettingsWindowState State(Params.UpdateKind(), Params.Path(), Params.ExPathes());
  AFailure.clear();
  try {
    State.AddComponents(Params.GetResData().Node);
  } catch (const std::exception& E) {
    AFailure = E.what();  // told by the caller, after the components read before it
  }
  return State;
}

void StoreSettings(const TSettingsWindowState& AState) {
  TUpdaterParams& Params = UpdaterParams();
  Params.Set_UpdateKind(AState.StoredKind());
  Params.SetPath(AState.Path());
  Params.SetExPathes(AState.ExPathes());
}

TSettingsWindowRun::~TSettingsWindowRun() = default;

bool TSettingsWindowRun::Show() {
  std::string Failure;
  FWindow = UserInteraction().CreateSettingsWindow(ReadSettingsState(Failure), {[this] { Ok(); }, [this] { Cancel(); }});
  if (!FWindow) return false;
  if (!Failure.empty()) AppMessageBox(Failure, MB_ICONERROR);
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
