/*
 * Fetches the updater's parameters over the process-wide session, copies the given ones into the
 * process-wide TUpdaterParams, and opens a second session from the connection settings held there.
 * Those parameters are the only link between the two halves, so GetUpdateServerConnection has
 * nothing to open until connection settings are stored. A parameter that is missing or empty in
 * the answer leaves the earlier value as it was.
 */
#include "ServerParams.h"

#include "common/NXMLUtils.h"
#include "common/RunLog.h"
#include "common/Variants.h"
#include "jobs/NServerExec.h"
#include "jobs/NServerHandlers.h"
#include "server/NServerDefaultTasks.h"
#include "server/NServerMain.h"
#include "settings/Updater_Params.h"

namespace {

// The attribute's text when present and not empty.
bool FindGiven(pugi::xml_node ANode, const char* AName, std::string& AValue) {
  return FindNonEmptyAttribute(ANode, AName, AValue);
}

// The connection settings of the update server inside "client_updater_params",
// which holds a document of its own; empty when it names none.
std::string UpdaterParamsIni(pugi::xml_node ARoot) {
  std::string Text;
  if (!FindChildValueStr(ARoot, "client_updater_params", Text) || Text.empty()) return "";
  TXMLRoot Params = LoadXMLRoot(Text);
  std::string Ini;
  FindChildValueStr(Params.Node, "ini", Ini);
  return Ini;
}

}  // namespace

void StoreParamsFromServer(const std::string& AResultText) {
  TXMLRoot Root = LoadXMLRoot(ProcessResultNotesText(AResultText));
  TUpdaterParams& Params = UpdaterParams();
  std::string Value;
  if (FindGiven(Root.Node, "client_resource_description", Value))
    Params.SetResData(DecodeLineBreakRefs(Value, true));
  if (FindGiven(Root.Node, "client_update_type_default", Value)) {
    Params.SetServerUpdateKind(StrToInt(Value));
    Params.SetIsTakedServer(true);
  }
  if (FindGiven(Root.Node, "client_share_folder", Value)) Params.SetPath(Value);
  if (FindGiven(Root.Node, "client_pathes_list", Value)) Params.SetExPathes(Value);
  if (FindGiven(Root.Node, "update_server_ini", Value)) Params.SetConnectionIni(Value);
  std::string Ini = UpdaterParamsIni(Root.Node);
  // Comes after update_server_ini, so the nested settings win when both are given; without them
  // the attribute's value stays.
  if (!Ini.empty()) Params.SetConnectionIni(Ini);
}

void LoadParamsFromServer() {
  INServerTaskPtr Task = GetNServerTaskIntf(1, "CLIENTUPDATE", "get_resource_description");
  StoreParamsFromServer(Task->ExecuteData());
}

bool GetUpdateServerConnection(std::unique_ptr<TNServer>& AServer) {
  // Any session the caller still holds ends first, so a false return or an exception leaves
  // AServer null.
  AServer.reset();
  if (UpdaterParams().ConnectionIni().empty()) return false;
  WriteLog("Switching to update server..");
  auto Server = std::make_unique<TNServer>();
  {
    // The settings object lives only for Init and is freed before the connection opens.
    std::unique_ptr<TMemIniFile> Settings = UpdaterParams().CreateConnectionIniFile();
    Server->Init(Settings.get());
  }
  WriteLog("Open connection...");
  Server->OpenNoBody();
  AServer = std::move(Server);
  return true;
}
