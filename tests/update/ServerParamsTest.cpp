/*
 * Tests how an answer of the application server becomes the process-wide updater parameters.
 * StoreParamsFromServer is given answer texts directly, while LoadParamsFromServer sends its
 * request through DefaultServer and stores what the scripted connection answers. Both end in
 * UpdaterParams(), where the tests read the outcome. The fixture therefore has to set up the
 * parameters and the session before a test and drop them after it.
 */
#include "update/ServerParams.h"

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "TestSupport.h"
#include "common/ClientNames.h"
#include "platform/SysExceptions.h"
#include "settings/Updater_Params.h"

namespace {

// Parameters in a private registry, with a scripted session behind DefaultServer.
class ServerParamsTest : public TServerTest {
 protected:
  void SetUp() override {
    TServerTest::SetUp();
    RegistryRoot = "\\Software\\Orvel\\ClientUpdater\\3.12\\";
    TUpdaterParams::Init();
    DefaultServer().Init(Connection);
  }
  void TearDown() override {
    // The process-wide server outlives the test, so it is given an empty connection before the
    // fixture goes.
    DefaultServer().Init(INServerConnectionPtr());
    FreeUpdaterParams();
    TServerTest::TearDown();
  }
  // Declared before FConfig, whose initializer calls FHome.Path(); the guard is also destroyed
  // first, while the folder still exists.
  TTempDir FHome;
  TEnvGuard FConfig{"XDG_CONFIG_HOME", FHome.Path()};
};

TEST_F(ServerParamsTest, GivenAttributesAreStoredAndEmptyOnesLeaveTheValues) {
  TUpdaterParams& Params = UpdaterParams();
  Params.SetPath("\\\\old\\share");
  Params.SetExPathes("a;b");
  StoreParamsFromServer(
      "<R client_resource_description=\"&lt;RESOURCELIST&gt;&#13;&#10;&lt;/RESOURCELIST&gt;\""
      " client_update_type_default=\"1\" client_share_folder=\"\" client_pathes_list=\"x;y\""
      " update_server_ini=\"[SERVER]\"/>");
  // The line break is written as character references because a literal one inside an attribute
  // would be read as blanks.
  EXPECT_EQ(Params.ResData(), "<RESOURCELIST>\r\n</RESOURCELIST>");
  EXPECT_EQ(Params.ServerUpdateKind(), 1);
  EXPECT_TRUE(Params.isTakedServer());
  EXPECT_EQ(Params.UpdateKind(), 1);  // the local kind 3 follows the server
  EXPECT_EQ(Params.Path(), "\\\\old\\share");
  EXPECT_EQ(Params.ExPathes(), "x;y");
  EXPECT_EQ(Params.ConnectionIni(), "[SERVER]");
}

TEST_F(ServerParamsTest, UpdaterParamsDocumentOverridesTheIniAttribute) {
  StoreParamsFromServer(
      "<R update_server_ini=\"[A]\"><CLIENT_UPDATER_PARAMS>&lt;p&gt;&lt;ini&gt;[SERVER]&#10;ServerMode=HTTP"
      "&lt;/ini&gt;&lt;/p&gt;</CLIENT_UPDATER_PARAMS></R>");
  EXPECT_EQ(UpdaterParams().ConnectionIni(), "[SERVER]\nServerMode=HTTP");
  // The inner document <p/> holds no ini element, so the attribute's [B] is stored and nothing
  // remains of the first answer.
  StoreParamsFromServer("<R update_server_ini=\"[B]\"><client_updater_params>&lt;p/&gt;</client_updater_params></R>");
  EXPECT_EQ(UpdaterParams().ConnectionIni(), "[B]");
}

TEST_F(ServerParamsTest, BadAnswersFailAndKeepWhatWasStoredBefore) {
  EXPECT_THROW(StoreParamsFromServer("<R client_share_folder=\"\\\\s\" client_update_type_default=\"x\"/>"),
               EConvertError);
  // The "x" that is no number stops the storing before the parameters count as taken from the
  // server.
  EXPECT_FALSE(UpdaterParams().isTakedServer());
  EXPECT_THROW(StoreParamsFromServer("not xml <"), Exception);
  EXPECT_THROW(StoreParamsFromServer(""), Exception);
}

TEST_F(ServerParamsTest, RequestGoesThroughTheProcessWideSession) {
  Connection->AnswerJob("<CLIENTUPDATE client_share_folder=\"\\\\srv\\client\"/>");
  LoadParamsFromServer();
  // ASSERT ends the test here when nothing was sent, as the next check indexes the first request.
  ASSERT_EQ(Connection->SentJobs().size(), 1u);
  EXPECT_NE(Connection->SentJobs()[0].find("<CLIENTUPDATE action=\"get_resource_description\""), std::string::npos)
      << Connection->SentJobs()[0];
  EXPECT_EQ(UpdaterParams().Path(), "\\\\srv\\client");
}

TEST_F(ServerParamsTest, NoUpdateServerWithoutItsSettings) {
  std::unique_ptr<TNServer> Server;
  EXPECT_FALSE(GetUpdateServerConnection(Server));
  EXPECT_FALSE(Server);
  EXPECT_EQ(Trace->Count(), 0u);
}

}  // namespace
