#include "update/UpdateFromServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "ServerTestSupport.h"
#include "FaultyFileSystem.h"
#include "UpdateFixture.h"
#include "common/Base64.h"
#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "jobs/NError.h"
#include "jobs/NServerHandlers.h"
#include "jobs/NServerResult.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"
#include "ui/Application.h"
#include "update/FileCatalogue.h"

#include <sstream>

namespace {

using TFiles = std::vector<std::string>;

std::string CRCText(const std::string& AContents) {
  std::istringstream Stream(AContents);
  return std::to_string(StreamCRC32(&Stream));
}

// The server engine against a scripted session: each test queues the answers of
// the application server and reads back what the engine sent.
class UpdateFromServerTest : public TUpdateFixture {
 protected:
  UpdateFromServerTest() {
    Pool = std::make_shared<TStdThreadPool>();
    FPreviousServices =
        InstallJobServices({Pool, std::make_shared<TApplicationDispatcher>(), std::make_shared<TRecordingClock>(Trace)});
    TNServerErrorHandlers::Clear();
    DefaultServer().Init(Connection);
    // The script answers the requests in the order in which they come: one request
    // at a time (RequestsInFlightTest has them overlap).
    WriteSettings("[SERVER]\r\nServerMode=HTTP\r\nRequestsInFlight=1\r\n");
  }
  ~UpdateFromServerTest() override {
    DefaultServer().Init(INServerConnectionPtr());
    Application().ProcessMessages();
    InstallJobServices(FPreviousServices);
    Pool.reset();
  }

  // The answers of get_file for the contents, in chunks of 100000 bytes; the last
  // one carries ATime.
  void QueueFile(const std::string& AContents, const std::string& ATime = "2023-11-14T22:13:21.000") {
    QueueFileTo(*Connection, AContents, ATime);
  }
  static void QueueFileTo(TScriptedConnection& AConnection, const std::string& AContents,
                          const std::string& ATime = "2023-11-14T22:13:21.000") {
    size_t Offset = 0;
    do {
      std::string Chunk = AContents.substr(Offset, 100000);
      Offset += Chunk.size();
      bool Last = Offset >= AContents.size();
      AConnection.AnswerJob("<CLIENTUPDATE part_size=\"" + std::to_string(Chunk.size()) + "\" finished=\"" +
                            (Last ? "1" : "0") + "\"" + (Last && !ATime.empty() ? " time=\"" + ATime + "\"" : "") +
                            "><FILE>" + EncodeBase64(Chunk) + "</FILE></CLIENTUPDATE>");
    } while (Offset < AContents.size());
  }
  // A compare_files answer with these instructions ("<FILE .../>" elements).
  void QueueCompare(const std::string& AInstructions) {
    Connection->AnswerJob("<CLIENTUPDATE>" + AInstructions + "</CLIENTUPDATE>");
  }
  static std::string Copy(const std::string& AName, const std::string& AContents) {
    return "<FILE action=\"copy\" NAME=\"" + AName + "\" CRC=\"" +
           CRCText(AContents) + "\"/>";
  }
  // The sent requests whose action is the one given, parsed.
  std::vector<TXMLRoot> Sent(const std::string& AAction) const {
    std::vector<TXMLRoot> Found;
    for (const std::string& Text : Connection->SentJobs()) {
      TXMLRoot Root = LoadXMLRoot(Text);
      if (AAction == Root.Node.attribute("action").value()) Found.push_back(Root);
    }
    return Found;
  }
  // UpdateFiles for CLIENT; the text of the error it raises, or "" when none.
  std::string Update() {
    try {
      TUpdateFromServer().UpdateFiles({"CLIENT"});
    } catch (const Exception& E) {  // ENError among them
      return E.Message();
    }
    return "";
  }

  std::shared_ptr<TEventTrace> Trace = std::make_shared<TEventTrace>();
  std::shared_ptr<TScriptedConnection> Connection = std::make_shared<TScriptedConnection>(Trace);
  std::shared_ptr<TStdThreadPool> Pool;

 private:
  TJobServices FPreviousServices;
};

TEST_F(UpdateFromServerTest, TheCatalogueGoesToTheServerWithSizesTimesAndCRCs) {
  SetMasks({"*.BPL", "SUB\\*.BPL"});
  Put(Client + "/a.bpl", "AAAA", 10, 120);
  Put(Client + "/sub/b.bpl", "", 20);
  Put(Client + "/a.bpl.~new", "staged");  // the transaction's, not the client's
  Put(Client + "/other.txt", "not of the masks");
  QueueCompare("");
  TUpdateFromServer Engine;
  EXPECT_FALSE(Engine.IsUpdateNeeded());

  std::vector<TXMLRoot> Requests = Sent("compare_files");
  ASSERT_EQ(Requests.size(), 1u);
  TFiles Files;
  for (pugi::xml_node File : Requests[0].Node.child("FILE").children()) {
    std::string Attributes;
    for (pugi::xml_attribute A : File.attributes()) Attributes += std::string(" ") + A.name() + "=" + A.value();
    Files.push_back(File.name() + Attributes);
  }
  std::string Local = DateTimeToText(TFileInfo(Client + "/a.bpl").FileTime());
  EXPECT_EQ(Local.substr(Local.size() - 4), ".120");
  EXPECT_EQ(Files, (TFiles{"FILE NAME=a.bpl SIZE=4 TIME=" + Local + " CRC=" + CRCText("AAAA"),
                           "FILE NAME=sub\\b.bpl SIZE=0 TIME=" + DateTimeToText(TFileInfo(Client + "/sub/b.bpl").FileTime()) +
                               " CRC=0"}));
  TFiles Resources;
  for (pugi::xml_node Res : Requests[0].Node.child("RESOURCE").children("RESOURCE"))
    Resources.push_back(Res.attribute("NAME").value());
  EXPECT_EQ(Resources, (TFiles{"UPDATER", "CLIENT"}));  // the required ones, in the description's order
  EXPECT_EQ(std::string(Requests[0].Node.first_child().name()), "FILE");
}

TEST_F(UpdateFromServerTest, AnyFileElementOfTheAnswerMeansAnUpdateIsNeeded) {
  QueueCompare("<LIST><FILE action=\"update\" NAME=\"a.bpl\"/></LIST>");
  EXPECT_TRUE(TUpdateFromServer().IsUpdateNeeded());
}

TEST_F(UpdateFromServerTest, FilesAreFetchedInChunksStagedAndSwappedIn) {
  std::string Big(250000, '\0');
  for (size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<char>(I * 31 % 251);
  Put(Client + "/big.bpl", "old big");
  Put(Client + "/gone.bpl", "to remove");
  Put(Client + "/servintf.dll", "running library");
  QueueCompare(Copy("\\big.bpl", Big) + Copy("\\empty.bpl", "") + Copy("\\servintf.dll", "new library") +
               "<FILE action=\"update\" NAME=\"skipped.bpl\"/>" + "<DIR><FILE action=\"delete\" NAME=\"\\gone.bpl\"/></DIR>" +
               Copy("\\Sub\\Deep\\a&amp;b.bpl", "amp"));
  QueueFile(Big);
  QueueFile("");
  QueueFile("new library");
  QueueFile("amp", "");
  ShowUpdateProgress = true;

  EXPECT_EQ(Update(), "");
  EXPECT_EQ(ReadFile(Client + "/big.bpl"), Big);
  EXPECT_EQ(ReadFile(Client + "/empty.bpl"), "");
  EXPECT_EQ(ReadFile(Client + "/servintf.dll"), "running library");
  EXPECT_EQ(ReadFile(Client + "/_SERVINTF.DLL"), "new library");
  EXPECT_EQ(ReadFile(Client + "/Sub/Deep/a&b.bpl"), "amp");
  EXPECT_EQ(Tree(Client), (TFiles{"Sub/Deep/a&b.bpl", "_SERVINTF.DLL", "big.bpl", "empty.bpl", "servintf.dll"}));

  TFiles Chunks;
  for (const TXMLRoot& Request : Sent("get_file"))
    Chunks.push_back(std::string(Request.Node.attribute("file_name").value()) + "@" +
                     Request.Node.attribute("offset").value() + "/" + Request.Node.attribute("max_size").value());
  EXPECT_EQ(Chunks, (TFiles{"\\big.bpl@0/100000", "\\big.bpl@100000/100000", "\\big.bpl@200000/100000",
                            "\\empty.bpl@0/100000", "\\servintf.dll@0/100000", "\\Sub\\Deep\\a&b.bpl@0/100000"}));
  EXPECT_NE(Connection->SentJobs().back().find("file_name=\"\\Sub\\Deep\\a&amp;b.bpl\""), std::string::npos);

  // The last answer's time, to two seconds, in local time.
  EXPECT_EQ(DateTimeToText(TFileInfo(Client + "/big.bpl").FileTime()), "2023-11-14T22:13:20.000");
  EXPECT_EQ(LogLines(), (TFiles{"Synchronize...", "Changed files: 6", "Копируется файл: " + Client + PathDelim + "big.bpl",
                                "Копируется файл: " + Client + PathDelim + "empty.bpl",
                                "Копируется файл: " + Client + PathDelim + "servintf.dll",
                                NativeSeparators("Копируется файл: " + Client + "/Sub/Deep/a&b.bpl")}));
  ASSERT_EQ(Interaction->Shown.size(), 0u);
}

// The catalogue read every folder of the client already: the names the server
// gives in other letter case find their files without another reading.
TEST_F(UpdateFromServerTest, TheClientFoldersAreReadOnceForCatalogueAndNames) {
  SetMasks({"*.bpl", "Sub\\*.bpl"});
  Put(Client + "/Sub/a.bpl", "old a");
  Put(Client + "/b.bpl", "old b");
  QueueCompare(Copy("\\SUB\\A.BPL", "new a") + Copy("\\b.bpl", "new b"));
  QueueFile("new a");
  QueueFile("new b");
  TFaultyFileSystem Counting;
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(Counting.Calls(TFaultyFileSystem::TOp::ListNames), 0);
  EXPECT_EQ(Tree(Client), (TFiles{"Sub/a.bpl", "b.bpl"}));
  EXPECT_EQ(ReadFile(Client + "/Sub/a.bpl"), "new a");
}

TEST_F(UpdateFromServerTest, AStagedFileWithTheServersCRCIsNotFetchedAgain) {
  Put(Client + "/a.bpl", "old");
  Put(Client + "/a.bpl.~new", "fetched before");
  Put(Client + "/b.bpl.~new", "fetched before");
  Put(Client + "/c.bpl.~new", "fetched before");
  QueueCompare(Copy("a.bpl", "fetched before") + "<FILE action=\"copy\" NAME=\"b.bpl\"/>" +
               Copy("c.bpl", "fetched again"));
  QueueFile("fetched again");
  QueueFile("fetched again");
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "fetched before");
  EXPECT_EQ(ReadFile(Client + "/b.bpl"), "fetched again");  // no CRC given: fetched
  EXPECT_EQ(ReadFile(Client + "/c.bpl"), "fetched again");  // another CRC: fetched
  ASSERT_EQ(Sent("get_file").size(), 2u);
  EXPECT_STREQ(Sent("get_file")[0].Node.attribute("file_name").value(), "b.bpl");
  EXPECT_STREQ(Sent("get_file")[1].Node.attribute("file_name").value(), "c.bpl");
}

// The name of a copy instruction is asked for exactly as the server gave it, also
// when it holds what XML would read as an entity: the request text is parsed
// before it is sent, so only the escaping of every "&" keeps the name.
TEST_F(UpdateFromServerTest, NamesWithAmpersandsAreAskedForAsThemselves) {
  for (const std::string Name : {"a&b.bpl", "x&lt;y.bpl", "R&amp;D.bpl", "q&quot;.bpl", "n&#65;.bpl"}) {
    size_t Before = Sent("get_file").size();
    std::string Escaped;
    for (char C : Name) Escaped += C == '&' ? std::string("&amp;") : std::string(1, C);
    QueueCompare(Copy(Escaped, "contents of " + Name));
    QueueFile("contents of " + Name);
    EXPECT_EQ(Update(), "") << Name;
    std::vector<TXMLRoot> Requests = Sent("get_file");
    ASSERT_EQ(Requests.size(), Before + 1) << Name;
    EXPECT_EQ(std::string(Requests.back().Node.attribute("file_name").value()), Name);
    EXPECT_EQ(ReadFile(Client + "/" + Name), "contents of " + Name);
  }
}

TEST_F(UpdateFromServerTest, BadAnswersFailTheRunAndLeaveTheClientFolderAsItWas) {
  struct Case {
    const char* Name;
    std::string Answer;
    std::string Error;
  };
  const std::string Data = "<FILE>" + EncodeBase64("new") + "</FILE>";
  const Case Cases[] = {
      {"part_size differs", "<R part_size=\"2\" finished=\"1\">" + Data + "</R>",
       "Часть файла b.bpl со смещения 0 пришла не того размера: 3 байт, а сервер указал 2."},
      {"no data, not finished", "<R part_size=\"0\" finished=\"0\"><FILE/></R>",
       "Сервер приложения не прислал данных файла b.bpl (смещение 0)."},
      {"part_size missing", "<R finished=\"1\">" + Data + "</R>", "'' is not a valid integer value"},
      {"finished no Boolean", "<R part_size=\"3\" finished=\"maybe\">" + Data + "</R>",
       "'maybe' is not a valid boolean value"},
      {"finished missing", "<R part_size=\"3\">" + Data + "</R>", "'' is not a valid boolean value"},
      {"time not a time", "<R part_size=\"3\" finished=\"1\" time=\"soon\">" + Data + "</R>", ""},
      {"no FILE", "<R part_size=\"0\" finished=\"1\"/>",
       "Ответ сервера приложения на запрос файла b.bpl не содержит данных файла."},
      {"not base64", "<R part_size=\"3\" finished=\"1\"><FILE>!!!!</FILE></R>",
       "Данные файла b.bpl в ответе сервера приложения не в кодировке base64."},
      {"empty result", "", "Сервер приложения не прислал ответа на запрос get_file."},
      {"not XML", "<R part_size=", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::remove_all(Client);
    Put(Client + "/a.bpl", "old a");
    Put(Client + "/b.bpl", "old b");
    QueueCompare(Copy("a.bpl", "new a") + Copy("b.bpl", "new"));
    QueueFile("new a");
    Connection->AnswerJob(C.Answer);
    std::string Error = Update();
    EXPECT_FALSE(Error.empty());
    if (!C.Error.empty()) {
      EXPECT_EQ(Error, C.Error);
    }
    EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
    EXPECT_EQ(ReadFile(Client + "/b.bpl"), "old b");
    EXPECT_EQ(ReadFile(Client + "/a.bpl.~new"), "new a");  // fetched: stays for the next run
  }
}

TEST_F(UpdateFromServerTest, NamesLeadingOutOfTheClientFolderAreRefused) {
  const std::string Outside = Dir / "outside";
  Put(Outside + "/x", "outside x");
  Put(Outside + "/a.bpl", "outside a");
  std::vector<std::string> Names = {"..\\..\\x", "C:\\x", "\\\\srv\\x", "/etc/x", "a/../../x", "a\\..\\..\\x",
                                    "sub\\.\\x", "sub\\\\x", "", "\\", "a:b", "C:x", "a/b.bpl",
                                    // the updater's own files: its folder and the staged names
                                    ".~updater\\journal", "\\.~UPDATER\\lock", "b.bpl.~new", "b.bpl.~DEL"};
#ifndef _WIN32
  // Links out of the client folder (the Windows tests make none: creating them
  // takes a right that the users of the program do not have).
  std::filesystem::create_directory_symlink(Outside, Client + "/link");
  std::filesystem::create_symlink(Outside + "/a.bpl", Client + "/l.bpl");
  Names.insert(Names.end(), {"link\\x", "link\\a.bpl", "l.bpl"});
#endif
  for (const char* Action : {"copy", "delete"}) {
    for (const std::string& Name : Names) {
      SCOPED_TRACE(std::string(Action) + " " + Name);
      Put(Client + "/a.bpl", "old a");
      // An earlier instruction is staged already: the refusal must roll it back.
      QueueCompare(Copy("a.bpl", "new a") + "<FILE action=\"" + Action + "\" NAME=\"" + Name + "\"/>");
      QueueFile("new a");
      QueueFile("planted");
      EXPECT_EQ(Update(), "Не удалось обновить файл: " + Name);
      EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
      EXPECT_EQ(Tree(Outside), (TFiles{"a.bpl", "x"}));
      EXPECT_EQ(ReadFile(Outside + "/x"), "outside x");
      EXPECT_EQ(ReadFile(Outside + "/a.bpl"), "outside a");
#ifndef _WIN32
      EXPECT_TRUE(std::filesystem::is_symlink(Client + "/l.bpl"));
#endif
      Connection = std::make_shared<TScriptedConnection>(Trace);  // drop the unused answer
      DefaultServer().Init(Connection);
    }
  }
}

// A download is swapped in only with the CRC-32 that the server named: bytes of
// another file, or a file that changed between its chunks, are refused and not kept.
TEST_F(UpdateFromServerTest, ADownloadWithAnotherCRCIsRefusedAndNotKept) {
  const std::string Big(250000, 'n');
  const std::string Mixed = Big.substr(0, 100000) + std::string(150000, 'm');
  struct Case {
    const char* Name;
    std::string Served;
    std::string Named;  // the contents whose CRC the instruction gives
  };
  const Case Cases[] = {{"other bytes", "forged", "new a"}, {"mixed versions", Mixed, Big}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::remove_all(Client);
    Put(Client + "/a.bpl", "old a");
    QueueCompare(Copy("a.bpl", C.Named));
    QueueFile(C.Served);
    EXPECT_EQ(Update(), "Не удалось обновить файл: a.bpl");
    EXPECT_EQ(Tree(Client), TFiles{"a.bpl"});
    EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
    EXPECT_EQ(LogLines().back().rfind("Контрольная сумма файла a.bpl не совпадает с указанной сервером: ", 0), 0u);
  }
}

// Answers that keep a file from ending: the download stops at the size limit.
TEST_F(UpdateFromServerTest, AFileThatNeverEndsStopsAtTheSizeLimit) {
  WriteSettings("[SERVER]\r\nServerMode=HTTP\r\nRequestsInFlight=1\r\nMaxFileSizeMB=1\r\n");
  Put(Client + "/a.bpl", "old a");
  QueueCompare("<FILE action=\"copy\" NAME=\"a.bpl\"/>");
  const std::string Chunk(100000, 'g');
  for (int I = 0; I < 11; ++I)
    Connection->AnswerJob("<CLIENTUPDATE part_size=\"100000\" finished=\"0\"><FILE>" + EncodeBase64(Chunk) +
                          "</FILE></CLIENTUPDATE>");
  EXPECT_EQ(Update(), "Файл a.bpl больше допустимого размера (1048576 байт).");
  EXPECT_EQ(Sent("get_file").size(), 11u);
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
}

#ifndef _WIN32
// Whatever a planted link at a staged name points to stays untouched (POSIX: links
// and modes).
TEST_F(UpdateFromServerTest, ALinkAtAStagedNameIsReplacedNotWrittenThrough) {
  Put(Dir / "outside", "new a", 5);
  chmod((Dir / "outside").c_str(), 0600);
  Put(Client + "/a.bpl", "old a");
  std::filesystem::create_symlink(Dir / "outside", Client + "/a.bpl.~new");
  // What the link points to has the server's CRC: a staged file of that CRC is
  // reused, but a link is no staged file.
  QueueCompare(Copy("a.bpl", "new a"));
  QueueFile("new a");
  EXPECT_EQ(Update(), "");
  struct stat Outside {};
  stat((Dir / "outside").c_str(), &Outside);
  EXPECT_EQ(Outside.st_mtime, BaseTime + 5);
  EXPECT_EQ(Outside.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::is_symlink(Client + "/a.bpl"));
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "new a");
}
#endif

// A full disk leaves no staged file behind to keep it full; other failures keep
// them for the next run.
TEST_F(UpdateFromServerTest, AFullDiskRemovesWhatTheRunStaged) {
  for (int Failure : {ENOSPC, EIO}) {
    SCOPED_TRACE(Failure);
    std::filesystem::remove_all(Client);
    Put(Client + "/a.bpl", "old a");
    QueueCompare(Copy("a.bpl", "new a") + Copy("b.bpl", "new b"));
    QueueFile("new a");
    TFaultyFileSystem Disk;
    Disk.Fail(TFaultyFileSystem::TOp::Write, "b.bpl.~new", 1, INT_MAX, Failure);
    EXPECT_NE(Update(), "");
    TFiles Expected = Failure == ENOSPC ? TFiles{"a.bpl"} : TFiles{"a.bpl", "a.bpl.~new"};
    EXPECT_EQ(Tree(Client), Expected);
    EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
  }
}

TEST_F(UpdateFromServerTest, AMissingClientFolderIsLoggedAndRaised) {
  std::filesystem::remove_all(Client);
  const std::string Message = "Указанный путь: " + NativeSeparators(Client + "/") + " не доступен. ";
  EXPECT_EQ(Update(), Message);
  ASSERT_EQ(LogLines().size(), 2u);
  EXPECT_NE(LogLines()[1].find(Message), std::string::npos);
  EXPECT_TRUE(Connection->SentJobs().empty());
}

TEST_F(UpdateFromServerTest, WarningsOfTheAnswerAreShownAndTheUpdateGoesOn) {
  QueueCompare("<WARNINGS><W>Сервер перегружен</W></WARNINGS>" + Copy("a.bpl", "new a"));
  QueueFile("new a");
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "new a");
  ASSERT_EQ(Interaction->Dialogs.size(), 1u);
  EXPECT_NE(Interaction->Dialogs[0].Message.find("Сервер перегружен"), std::string::npos);
}

// The update server's session: the process-wide one between Prepare and Finish.
class UpdateServerSwitchTest : public UpdateFromServerTest {
 protected:
  UpdateServerSwitchTest() {
    SetServerConnectionFactory(HttpServerMode, [this](const TMemIniFile*) { return UpdateConnection; });
    UpdaterParams().SetConnectionIni("[SERVER]\nServerMode=HTTP\n");
  }
  ~UpdateServerSwitchTest() override { SetServerConnectionFactory(HttpServerMode, nullptr); }

  std::shared_ptr<TScriptedConnection> UpdateConnection = std::make_shared<TScriptedConnection>(Trace);
};

TEST_F(UpdateServerSwitchTest, EveryRequestOfTheRunGoesToTheUpdateServer) {
  for (bool Fails : {false, true}) {
    SCOPED_TRACE(Fails ? "failed run" : "run");
    UpdateConnection->AnswerJob("<R session_already_exists=\"0\"/>");
    UpdateConnection->AnswerJob("<R SESSION_ID=\"77\"/>");
    UpdateConnection->AnswerJob("<R>" + Copy("a.bpl", "new a") + "</R>");
    if (Fails)
      UpdateConnection->AnswerJob("<R/>");
    else
      QueueFileTo(*UpdateConnection, "new a");
    UpdateConnection->AnswerJob("<R/>");  // logout
    TNServer* Main = &DefaultServer();
    {
      auto Engine = std::make_shared<TUpdateFromServer>();
      Engine->Prepare();
      EXPECT_NE(&DefaultServer(), Main);
      EXPECT_EQ(DefaultServer().SessionID(), 77);
      try {
        Engine->UpdateFiles({"CLIENT"});
        EXPECT_FALSE(Fails);
      } catch (const ENError&) {
        EXPECT_TRUE(Fails);
      }
      Engine->Finish();
      EXPECT_EQ(&DefaultServer(), Main);
    }
    EXPECT_TRUE(Connection->SentJobs().empty());
    EXPECT_EQ(Trace->Matching("disconnect").size(), Fails ? 2u : 1u);  // the update server's session closed
    TFiles Log = LogLines();
    EXPECT_EQ(Log.front(), "Update from server...");
    EXPECT_EQ(Log[1], "Switching to update server..");
    EXPECT_EQ(Log[2], "Open connection...");
    EXPECT_EQ(Log.back(), "Switching back to main server..");
    std::filesystem::remove(LogFolder + LogFileName());
  }
}

TEST_F(UpdateServerSwitchTest, AnUnreachableUpdateServerFailsPrepareAndChangesNothing) {
  UpdateConnection->FailConnect = true;
  TNServer* Main = &DefaultServer();
  {
    TUpdateFromServer Engine;
    EXPECT_ANY_THROW(Engine.Prepare());
    EXPECT_EQ(&DefaultServer(), Main);
  }
  EXPECT_EQ(&DefaultServer(), Main);
}

}  // namespace
