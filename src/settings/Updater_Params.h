// TUpdaterParams: the update kind and folders (registry section RegistryRoot +
// "Updater"), the resource description and an update server's connection settings.
// One process-wide instance made by Init during the start-up; GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/XMLUtils.h"
#include "settings/IniFiles.h"
#include "settings/RegParams.h"

class TUpdaterParams : public TParams {
 public:
  // The section "Updater", the built-in resource description, no server kind yet.
  TUpdaterParams();

  // Creates the process-wide instance (replacing one made before) and loads it.
  // RegistryRoot must be final by then.
  static void Init();

  // The update kind chosen on this workstation: registry value "UpdateKind".
  int Get_UpdateKind() const;
  void Set_UpdateKind(int AValue);
  // The server's default update kind: "ServerUpdateKind".
  int ServerUpdateKind() const;
  void SetServerUpdateKind(int AValue);
  // "CheckUpdate": kept and loaded; nothing in the updater acts on it.
  int CheckUpdate() const;
  void SetCheckUpdate(int AValue);
  // The share folder of update kind 1: "Path".
  std::string Path() const;
  void SetPath(const std::string& AValue);
  // The alternative folders of update kind 4, separated by ";": "ExPathes".
  std::string ExPathes() const;
  void SetExPathes(const std::string& AValue);

  // The effective update kind: ServerUpdateKind when the server has supplied one and
  // the local kind is 3 (follow the server), otherwise the local kind.
  int UpdateKind() const;

  // The resource description (RESOURCELIST) as XML text.
  const std::string& ResData() const { return FResData; }
  void SetResData(const std::string& AValue) { FResData = AValue; }
  // The ini text of a separate update server's connection settings; empty for none.
  const std::string& ConnectionIni() const { return FConnectionIni; }
  void SetConnectionIni(const std::string& AValue) { FConnectionIni = AValue; }
  // Whether the server has supplied its default update kind.
  bool isTakedServer() const { return FIsTakedServer; }
  void SetIsTakedServer(bool AValue) { FIsTakedServer = AValue; }

  // The root element of ResData; raises the XML helpers' errors for text that is not
  // well-formed or has no element.
  TXMLRoot GetResData() const;
  // The NAMEs of the components in the RESOURCE container of the description, in
  // document order: with ARequiredOnly those whose REQUIRED is exactly "1",
  // otherwise all. Empty without a container. A listed component without NAME raises
  // the error of GetRequiredAttribute.
  static std::vector<std::string> GetResNames(pugi::xml_node AData, bool ARequiredOnly);
  // The connection settings file (ConnectionIniPath; empty when missing) with the
  // values of ConnectionIni written over it, in memory; the file is not changed.
  std::unique_ptr<TMemIniFile> CreateConnectionIniFile() const;

 protected:
  void SetDefaults() override;

 private:
  std::string FResData;
  std::string FConnectionIni;
  bool FIsTakedServer = false;
};

// The built-in resource description: components INI, UPDATER and CLIENT, as text
// without declaration or line breaks, each element preceded by two blanks per level.
std::string BuildDefaultResData();

// The process-wide instance; raises Exception when Init has not run.
TUpdaterParams& UpdaterParams();
// Frees the process-wide instance (at exit, and in tests).
void FreeUpdaterParams();
