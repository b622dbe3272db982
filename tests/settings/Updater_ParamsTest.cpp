/*
 * Checks the updater's settings: defaults, registry storage, and what is derived from them, namely
 * the effective update kind, the XML description of resources and the merged connection settings.
 * Some tests use the shared instance, which Init creates and loads and UpdaterParams returns;
 * others build a TUpdaterParams of their own. The tests change the globals RegistryRoot and
 * ConnectionIniPath, so the fixture puts both back and frees the shared instance.
 */
#include "settings/Updater_Params.h"

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "common/NXMLUtils.h"

namespace {

const char* const UpdaterKey = "Software\\Orvel\\ClientUpdater\\3.12\\Updater";

class UpdaterParamsTest : public TRegistryFixture {
 protected:
  UpdaterParamsTest() { RegistryRoot = "\\Software\\Orvel\\ClientUpdater\\3.12\\"; }
  // Runs before the base destructor, so the shared instance is gone before RegistryRoot is
  // restored.
  ~UpdaterParamsTest() override {
    FreeUpdaterParams();
    ConnectionIniPath = FSavedIniPath;
  }

  // Call it only after Init or Load has created the key, since the handle is dereferenced at once.
  std::vector<std::string> StoredNames() { return UserHive().OpenKey(UpdaterKey, false, true)->GetValueNames(); }

 private:
  std::string FSavedIniPath = ConnectionIniPath;
};

TEST_F(UpdaterParamsTest, AWorkstationWithoutValuesGetsTheDefaults) {
  TUpdaterParams::Init();
  TUpdaterParams& Params = UpdaterParams();
  EXPECT_EQ(Params.CurrentSection(), "Updater");
  EXPECT_EQ(Params.Get_UpdateKind(), 3);
  // Local kind 3 defers to the server, but no server kind has been taken, so the result stays 3
  // although ServerUpdateKind is 1.
  EXPECT_EQ(Params.UpdateKind(), 3);
  EXPECT_EQ(Params.ServerUpdateKind(), 1);
  EXPECT_EQ(Params.CheckUpdate(), 1);
  EXPECT_EQ(Params.Path(), "");
  EXPECT_EQ(Params.ExPathes(), "");
  EXPECT_FALSE(Params.isTakedServer());
  EXPECT_EQ(Params.ConnectionIni(), "");
  EXPECT_EQ(Params.ResData(), BuildDefaultResData());
  EXPECT_TRUE(StoredNames().empty());
}

TEST_F(UpdaterParamsTest, TheInstanceExistsOnlyAfterInit) {
  EXPECT_EQ(ErrorOf([] { UpdaterParams(); }), "Exception: The updater parameters are not initialised");
  TUpdaterParams::Init();
  EXPECT_NO_THROW(UpdaterParams());
}

TEST_F(UpdaterParamsTest, PropertiesAreStoredAndLoadedUnderTheirRegistryNames) {
  {
    // The scope ends this object before Init, so the shared instance can get these values only
    // from the registry. Each differs from its default, so a lost one would show.
    TUpdaterParams Params;
    Params.Load();
    Params.Set_UpdateKind(1);
    Params.SetServerUpdateKind(2);
    Params.SetCheckUpdate(0);
    Params.SetPath("\\\\srv\\share");
    Params.SetExPathes("\\\\a\\x;\\\\b\\y");
  }
  auto Key = UserHive().OpenKey(UpdaterKey, false, true);
  EXPECT_EQ(Key->ReadInteger("UpdateKind"), 1);
  EXPECT_EQ(Key->ReadInteger("ServerUpdateKind"), 2);
  EXPECT_EQ(Key->ReadInteger("CheckUpdate"), 0);
  EXPECT_EQ(Key->ReadString("Path"), "\\\\srv\\share");
  EXPECT_EQ(Key->ReadString("ExPathes"), "\\\\a\\x;\\\\b\\y");

  TUpdaterParams::Init();
  EXPECT_EQ(UpdaterParams().Get_UpdateKind(), 1);
  EXPECT_EQ(UpdaterParams().ServerUpdateKind(), 2);
  EXPECT_EQ(UpdaterParams().CheckUpdate(), 0);
  EXPECT_EQ(UpdaterParams().Path(), "\\\\srv\\share");
  EXPECT_EQ(UpdaterParams().ExPathes(), "\\\\a\\x;\\\\b\\y");
}

TEST_F(UpdaterParamsTest, EffectiveUpdateKindFollowsTheServerOnlyForKindThree) {
  struct Case {
    int Local, Server;
    bool Taken;
    int Effective;
  };
  // The server's kind counts only when the local kind is 3 and the server's was taken: 3 with
  // server 4 gives 4, while 2 with server 1 stays 2. Each row sets all three inputs, so none
  // depends on the row before.
  const Case Cases[] = {
      {3, 1, false, 3}, {3, 1, true, 1}, {2, 1, true, 2}, {3, 4, true, 4}, {0, 1, true, 0}, {1, 0, true, 1},
  };
  TUpdaterParams Params;
  Params.Load();
  for (const Case& C : Cases) {
    Params.Set_UpdateKind(C.Local);
    Params.SetServerUpdateKind(C.Server);
    Params.SetIsTakedServer(C.Taken);
    EXPECT_EQ(Params.UpdateKind(), C.Effective) << C.Local << " " << C.Server << " " << C.Taken;
  }
}

TEST_F(UpdaterParamsTest, TheBuiltInDescriptionHasItsExactText) {
  // Adjacent literals join without line breaks, so the spaces inside the quotes are part of the
  // text and must match to the character.
  const std::string Expected =
      "<RESOURCELIST CAPTION=\"Список ресурсов\">"
      "  <RESOURCE>"
      "    <RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\">"
      "      <ITEM>"
      "        <ITEM PATH=\"*.INI\"/>"
      "</ITEM></RESOURCE>"
      "    <RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской части\" REQUIRED=\"1\">"
      "      <ITEM>"
      "        <ITEM PATH=\"UPDATER.EXE\"/>"
      "</ITEM></RESOURCE>"
      "    <RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\">"
      "      <ITEM>"
      "        <ITEM PATH=\"MAINCONTROLLER.EXE\"/>"
      "        <ITEM PATH=\"*.OCX\"/>"
      "        <ITEM PATH=\"KILLCACHE.BAT\"/>"
      "        <ITEM PATH=\"*.BPL\"/>"
      "</ITEM></RESOURCE>"
      "</RESOURCE>"
      "</RESOURCELIST>";
  EXPECT_EQ(BuildDefaultResData(), Expected);
}

TEST_F(UpdaterParamsTest, TheBuiltInDescriptionRequiresUpdaterAndClient) {
  TUpdaterParams Params;
  TXMLRoot Root = Params.GetResData();
  EXPECT_STREQ(Root->name(), "RESOURCELIST");
  EXPECT_EQ(TUpdaterParams::GetResNames(Root.Node, true), (std::vector<std::string>{"UPDATER", "CLIENT"}));
  // With false the REQUIRED attribute is ignored, so INI, marked 0, joins the list, in document
  // order.
  EXPECT_EQ(TUpdaterParams::GetResNames(Root.Node, false), (std::vector<std::string>{"INI", "UPDATER", "CLIENT"}));
}

TEST_F(UpdaterParamsTest, GetResNamesOfOtherDescriptions) {
  struct Case {
    const char* Name;
    const char* Xml;
    std::vector<std::string> Required;
  };
  // The container is the first RESOURCE element under the root, in either case, and its children
  // count whatever their element name. Only REQUIRED in capitals with the value 1 marks a
  // component, so 01 and true leave it out. A missing NAME matters only when the component is
  // required.
  const Case Cases[] = {
      {"no container", "<RESOURCELIST/>", {}},
      {"container in lower case",
       "<RESOURCELIST><resource><RESOURCE NAME=\"A\" REQUIRED=\"1\"/></resource></RESOURCELIST>", {"A"}},
      {"only the first container",
       "<R><RESOURCE><X NAME=\"A\" REQUIRED=\"1\"/></RESOURCE><RESOURCE><X NAME=\"B\" REQUIRED=\"1\"/></RESOURCE></R>",
       {"A"}},
      {"REQUIRED exactly 1",
       "<R><RESOURCE><C NAME=\"A\" REQUIRED=\"01\"/><C NAME=\"B\" REQUIRED=\"true\"/><C NAME=\"C\"/>"
       "<C NAME=\"D\" REQUIRED=\"1\"/><C NAME=\"E\" required=\"1\"/></RESOURCE></R>",
       {"D"}},
      {"non-required without NAME", "<R><RESOURCE><C CAPTION=\"x\"/><C NAME=\"B\" REQUIRED=\"1\"/></RESOURCE></R>",
       {"B"}},
  };
  // The temporary root lives until the end of the full expression, so its node stays usable during
  // the call.
  for (const Case& C : Cases)
    EXPECT_EQ(TUpdaterParams::GetResNames(LoadXMLRoot(C.Xml).Node, true), C.Required) << C.Name;
}

TEST_F(UpdaterParamsTest, ARequiredComponentWithoutNameRaises) {
  TXMLRoot Root = LoadXMLRoot("<R><RESOURCE><RESOURCE REQUIRED=\"1\"/></RESOURCE></R>");
  EXPECT_EQ(ErrorOf([&] { TUpdaterParams::GetResNames(Root.Node, true); }),
            "Exception: XMLPr: XML node \"RESOURCE\" has no attribute \"NAME\"");
}

TEST_F(UpdaterParamsTest, GetResDataRaisesForABrokenDescription) {
  TUpdaterParams Params;
  Params.SetResData("<!-- nothing -->");
  EXPECT_EQ(ErrorOf([&] { Params.GetResData(); }),
            "Exception: XML format error: root not found!\r\r<!-- nothing -->");
  Params.SetResData("<RESOURCELIST><RESOURCE></RESOURCELIST>");
  // The mismatched tags must raise an Exception; the parser's wording is left open.
  EXPECT_NE(ErrorOf([&] { Params.GetResData(); }), "no error");
}

TEST_F(UpdaterParamsTest, ConnectionIniOverlaysTheSettingsFileInMemoryOnly) {
  const std::string FileText =
      "[SERVER]\r\nServerMode=HTTP\r\nHost=main\r\n[HTTP]\r\nURL=http://main/\r\nTimeout=30\r\n";
  WriteFile(Dir / "Nerim2Clnt.ini", FileText);
  ConnectionIniPath = Dir / "Nerim2Clnt.ini";
  TUpdaterParams Params;
  // Names match without regard to case, so url replaces URL. Retry is present but empty, so it
  // reads as an empty string and not as the fallback, and CORBA becomes a new section.
  Params.SetConnectionIni("[http]\nurl=http://update/\nRetry=\n[CORBA]\nPort=2809\n");
  std::unique_ptr<TMemIniFile> Ini = Params.CreateConnectionIniFile();
  EXPECT_EQ(Ini->ReadString("HTTP", "URL", "?"), "http://update/");
  EXPECT_EQ(Ini->ReadString("HTTP", "Timeout", "?"), "30");
  EXPECT_EQ(Ini->ReadString("HTTP", "Retry", "?"), "");
  EXPECT_EQ(Ini->ReadString("SERVER", "Host", "?"), "main");
  EXPECT_EQ(Ini->ReadString("CORBA", "Port", "?"), "2809");
  EXPECT_EQ(ReadFile(Dir / "Nerim2Clnt.ini"), FileText);

  ConnectionIniPath = Dir / "missing.ini";
  Ini = Params.CreateConnectionIniFile();
  // Without a settings file the result is the overlay alone, in its own spelling.
  EXPECT_EQ(Ini->ReadSections(), (std::vector<std::string>{"http", "CORBA"}));
}

}  // namespace
