// The update over CORBA, end to end: updater.exe with the built servintf.dll in the
// client folder and a settings file that names no mode (so the CORBA transport is
// taken), against the peer server's CORBA endpoint; the same scenario over HTTP gives
// the same client folder; a dead first location is passed over; no reachable
// location ends the run with the locations named; the start-up works from its private
// copy of the library and removes it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"
#include "LoopbackPorts.h"

namespace {

const std::vector<std::string> NotTheClient = {"Nerim2Clnt.ini", "client-started.txt"};

class CorbaE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Home("reference"));
    for (const std::string& Folder : {Home("reference"), Client("")})
      ASSERT_NO_FATAL_FAILURE(CopySampleClient(Folder));
    Reference("Core.bpl", "Core package, version 2\n");
    WriteFile(Client("Core.bpl"), "Core package, version 1\n");
    Reference("Grid.ocx", std::string(250000, 'g'));
    Reference("Reports.bpl", "sales report\n");
    WriteFile(Client("Obsolete.bpl"), "a package the reference no longer has\n");
    ASSERT_TRUE(Server.Start(Home("reference"), {"--update-type", "0", "--corba-port", "0", "--strict-offsets"},
                             Home("appserver.log")))
        << ReadFile(Home("appserver.log"));
  }

  // Nerim2Clnt.ini without a mode: the CORBA transport, its locations from "Server".
  void WriteCorbaSettings(const std::string& AServers, const std::string& AMoreLines = "") {
    WriteFile(Client("Nerim2Clnt.ini"), "[CORBA]\r\nServer=" + AServers + "\r\n" + AMoreLines);
  }
  std::string Live() const { return "127.0.0.1:" + std::to_string(Server.CorbaPort()); }

  TAppServerProcess Server;
};

TEST_F(CorbaE2ETest, UpdatesTheClientAsOverHttp) {
  ASSERT_EQ(RunCommand("cp -a " + Client("") + " " + Home("client-as-it-was")), 0);
  WriteCorbaSettings(Live());
  std::string Out;
  ASSERT_EQ(RunUpdater("/UPDATEMODE", Out), 0) << Out << LogText();
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 2\n");
  EXPECT_EQ(ReadFile(Client("Reports.bpl")), "sales report\n");
  EXPECT_FALSE(std::filesystem::exists(Client("Obsolete.bpl")));
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /AFTERUPDATE\n");
  // Each chunk after the answer before it, at the bytes received; none refused.
  EXPECT_EQ(GetFileOffsets(Home("appserver.log"), "\\Grid.ocx"), (std::vector<std::string>{"0", "100000", "200000"}));
  EXPECT_EQ(ServerLogLines(Home("appserver.log"), {"action=CLIENTUPDATE.get_file ", "result=error"}),
            std::vector<std::string>());
  const std::string OverCorba = TreeSnapshot(Client(""), NotTheClient);

  std::filesystem::remove_all(Client(""));
  ASSERT_EQ(RunCommand("cp -a " + Home("client-as-it-was") + " " + Client("")), 0);
  WriteSettings(Server.Port());
  ASSERT_EQ(RunUpdater("/UPDATEMODE", Out), 0) << Out;
  EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), OverCorba);
}

TEST_F(CorbaE2ETest, ADeadFirstLocationIsPassedOver) {
  WriteCorbaSettings("127.0.0.1:" + std::to_string(ClosedPort()) + ";" + Live());
  std::string Out;
  ASSERT_EQ(RunUpdater("/UPDATEMODE", Out), 0) << Out << LogText();
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 2\n");
}

TEST_F(CorbaE2ETest, NoReachableLocationEndsTheRunAndNamesTheLocations) {
  const std::string First = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::string Second = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::string Before = TreeSnapshot(Client(""), NotTheClient);
  WriteCorbaSettings(First + ";" + Second);
  std::string Out;
  EXPECT_EQ(RunUpdater("/UPDATEMODE", Out), 1) << Out;
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /AFTERUPDATE\n");
  EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before);
  const std::string Log = LogText();
  EXPECT_NE(Log.find("Не удалось подключиться к серверу приложения."), std::string::npos) << Log;
  for (const std::string& Location : {First, Second}) EXPECT_NE(Log.find(Location), std::string::npos) << Log;
}

// The run works from its private copy of the library: the client folder's file is
// never loaded (an update may replace it), and the copy is gone when the run ends.
TEST_F(CorbaE2ETest, TheStartUpWorksFromAPrivateCopyOfTheLibrary) {
  WriteCorbaSettings(Live());
  std::string Client = StartStandInClient(3);
  pid_t Updater = StartUpdater("/UPDATEMODE /ROOTPROCESS:" + Client);
  std::string Maps;
  for (int I = 0; I < 100 && !LogHasLine("", "Controller stopping..."); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream MapsFile("/proc/" + std::to_string(Updater) + "/maps");
  for (std::string Line; std::getline(MapsFile, Line);) Maps += Line + "\n";
  EXPECT_EQ(WaitUpdater(Updater), 0) << LogText();
  EXPECT_NE(Maps.find(Home("run/servintf.dll.!!!")), std::string::npos) << Maps;
  EXPECT_EQ(Maps.find(this->Client("servintf.dll")), std::string::npos) << Maps;
  EXPECT_FALSE(std::filesystem::exists(Home("run/servintf.dll.!!!")));
}

}  // namespace
