/*
 * Checks how TNServer picks and creates its transport, reads its flags, guards its state and turns
 * status and metadata answers into structures. NServerInitTest registers stand-alone factories for
 * both modes, while the plain NServer tests run without them and so reach the error paths.
 * NServerRequestTest instead queues answers on a scripted connection and then calls the server.
 * Factories, the settings path and the session restore procedure are shared by the whole process,
 * so each test that changes them must put them back. After ConnectionIniPath changes,
 * ResetConnectionSettings has to run before the next Init.
 */
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "TestSupport.h"
#include "common/ClientNames.h"
#include "jobs/NError.h"
#include "jobs/NServerHandlers.h"
#include "server/NServerMain.h"
#include "settings/ClientIniParams.h"
#include "settings/IniFiles.h"

namespace {

// A transport that only tells which factory made it.
class TModeConnection : public TScriptedConnection {
 public:
  // AIni is kept only to compare addresses. It isn't owned and must not be read later, because the
  // tests pass the address of a local file object that dies before the server does.
  TModeConnection(std::string AMode, const TMemIniFile* AIni)
      : TScriptedConnection(std::make_shared<TEventTrace>()), Mode(std::move(AMode)), Ini(AIni) {}
  std::string GetConnectionMode() override { return Mode; }
  std::string Mode;
  const TMemIniFile* Ini;
};

// Registers factories of both modes for one test.
class NServerInitTest : public ::testing::Test {
 protected:
  NServerInitTest() {
    // The lambda copies the Mode pointer. A capture by reference would dangle once the loop
    // variable is gone, since the factory runs later, inside Init.
    for (const char* Mode : {HttpServerMode, CorbaServerMode})
      SetServerConnectionFactory(
          Mode, [Mode](const TMemIniFile* AIni) { return std::make_shared<TModeConnection>(Mode, AIni); });
  }
  // A null factory withdraws the mode. Without this the tests that expect "not available" would
  // depend on the order in which tests run.
  ~NServerInitTest() override {
    SetServerConnectionFactory(HttpServerMode, nullptr);
    SetServerConnectionFactory(CorbaServerMode, nullptr);
    ResetConnectionSettings();
    ConnectionIniPath = FSavedPath;
  }
  // Puts the section header in front, so a case lists only its key lines and an empty string means
  // a section without keys.
  static TMemIniFile Ini(const std::string& AServerSection) {
    TMemIniFile File;
    File.SetText("[SERVER]\n" + AServerSection);
    return File;
  }

  TNServer Server;
  TTempDir Dir;

 private:
  // Initialized before the constructor body and the test body run, so it holds the path as it was
  // before the test changed it.
  std::string FSavedPath = ConnectionIniPath;
};

TEST_F(NServerInitTest, ConnectionModeChoosesTheTransport) {
  struct Case {
    const char* Section;
    const char* Mode;
  };
  // Letter case doesn't matter, but the whole word must match: "https" is not taken for HTTP. An
  // absent, empty or unknown value falls back to CORBA.
  const Case Cases[] = {{"ServerMode=http\n", "HTTP"},   {"ServerMode=Http\n", "HTTP"},   {"", "CORBA"},
                        {"ServerMode=corba\n", "CORBA"}, {"ServerMode=https\n", "CORBA"}, {"ServerMode=\n", "CORBA"}};
  for (const Case& C : Cases) {
    TMemIniFile File = Ini(C.Section);
    Server.Init(&File);
    EXPECT_EQ(Server.ConnectionMode(), C.Mode) << C.Section;
    // Compares addresses: the factory must get the caller's own object, not a copy. The unchecked
    // cast holds because the fixture's factories create nothing but TModeConnection.
    EXPECT_EQ(std::static_pointer_cast<TModeConnection>(Server.Connection())->Ini, &File);
  }
  TMemIniFile File = Ini("ServerMode=http\n");
  EXPECT_EQ(TNServer::GetServerMode(&File), "HTTP");
}

TEST_F(NServerInitTest, FlagsOfTheServerSection) {
  struct Case {
    const char* Value;  // nullptr: the key is absent
    bool Expected;
  };
  // Absent and empty both mean the default, true. Any other value listed counts as true only if it
  // spells "true", in whatever case, so "1" and "yes" switch a flag off.
  const Case Cases[] = {{nullptr, true},  {"", true},   {"True", true}, {"TRUE", true},
                        {"false", false}, {"0", false}, {"yes", false}, {"1", false}};
  for (const Case& C : Cases) {
    std::string Lines;
    if (C.Value)
      for (const char* Key : {"ClientCompression", "ServerCompression", "Interactive"})
        Lines += std::string(Key) + "=" + C.Value + "\n";
    TMemIniFile File = Ini(Lines);
    Server.Init(&File);
    std::string Label = C.Value ? C.Value : "(absent)";
    EXPECT_EQ(Server.ClientCompression(), C.Expected) << Label;
    EXPECT_EQ(Server.ServerCompression(), C.Expected) << Label;
    EXPECT_EQ(Server.Interactive(), C.Expected) << Label;
  }
}

TEST_F(NServerInitTest, WithoutAnIniObjectTheConnectionSettingsCount) {
  WriteFile(Dir / "Nerim2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\nServerCompression=False\r\n");
  ConnectionIniPath = Dir / "Nerim2Clnt.ini";
  // Must follow the change of path, so that Init sees the new file and not settings read earlier.
  ResetConnectionSettings();
  Server.Init();
  EXPECT_EQ(Server.ConnectionMode(), "HTTP");
  // With no argument the factory receives null, yet the mode still came from the file at
  // ConnectionIniPath. ClientCompression is not in that file and keeps its default.
  EXPECT_EQ(std::static_pointer_cast<TModeConnection>(Server.Connection())->Ini, nullptr);
  EXPECT_TRUE(Server.ClientCompression());
  EXPECT_FALSE(Server.ServerCompression());
}

// Interactive starts as false here, although Init turns an absent key into true. The empty
// settings object selects CORBA, for which no factory is registered, and the failed Init must
// leave the object uninitialized.
TEST(NServer, NewObjectAndTheMissingTransport) {
  TNServer Server;
  EXPECT_FALSE(Server.Initialized());
  EXPECT_FALSE(Server.Active());
  EXPECT_FALSE(Server.Interactive());
  EXPECT_TRUE(Server.ClientCompression());
  EXPECT_TRUE(Server.ServerCompression());
  EXPECT_EQ(Server.ConnectionMode(), "");
  EXPECT_EQ(Server.SessionID(), 0);
  TMemIniFile File;
  try {
    Server.Init(&File);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Server connection mode \"CORBA\" is not available");
  }
  EXPECT_FALSE(Server.Initialized());
}

// A settings file that names no transport, when the default one is not there
// either: the message names the missing key and the file.
TEST(NServer, ASettingsFileWithoutItsTransportNamesTheMissingKeyAndTheFile) {
  TTempDir Dir;
  const std::string Path = Dir / "Nerim2Clnt.ini";
  const std::string Expected = "Не задан способ подключения к серверу приложения: в файле параметров \"" + Path +
                               "\" нет ключа \"ServerMode\" в разделе \"SERVER\".";
  std::string SavedPath = ConnectionIniPath;
  ConnectionIniPath = Path;
  // Four ways to lack the key: an empty file, the right section without it, another section only,
  // and bytes that are no settings text. All of them must give the same message.
  const char* const Contents[] = {"", "[SERVER]\r\nInteractive=TRUE\r\n", "[HTTP]\r\nURL=http://127.0.0.1:1/\r\n",
                                  "\x01\x02 not a settings file \xff"};
  for (const char* Content : Contents) {
    WriteFile(Path, Content);
    ResetConnectionSettings();
    TMemIniFile File(Path);
    // Runs each content through both routes, an explicit object and the settings at
    // ConnectionIniPath. The casts are needed because a braced list in a range loop must have
    // elements of one type.
    for (const TMemIniFile* Source : {static_cast<const TMemIniFile*>(&File), static_cast<const TMemIniFile*>(nullptr)}) {
      TNServer Server;
      try {
        Server.Init(Source);
        ADD_FAILURE() << "no exception for " << Content;
      } catch (const ENError& E) {
        EXPECT_EQ(E.Msg(), Expected) << Content;
      }
    }
  }
  // A mode that is named but not available says so.
  WriteFile(Path, "[SERVER]\r\nServerMode=CORBA\r\n");
  ResetConnectionSettings();
  TNServer Server;
  try {
    Server.Init();
    ADD_FAILURE() << "no exception for CORBA";
  } catch (const ENError&) {
    ADD_FAILURE() << "a named mode is no missing key";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Server connection mode \"CORBA\" is not available");
  }
  // There is no fixture to restore the path. The failures above use ADD_FAILURE, which records and
  // goes on, whereas FAIL would return and skip these lines.
  ConnectionIniPath = SavedPath;
  ResetConnectionSettings();
}

TEST(NServer, Guards) {
  TNServer Server;
  struct Case {
    // A pointer to a const member function lets one loop run both checks. Each must throw on a new
    // object, while CheckInactive must pass on it.
    void (TNServer::*Check)() const;
    const char* Message;
  };
  const Case Cases[] = {{&TNServer::CheckInit, "Server connection is not initialized"},
                        {&TNServer::CheckActive, "Server connection not active"}};
  for (const Case& C : Cases) {
    try {
      (Server.*C.Check)();
      FAIL() << C.Message;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  EXPECT_NO_THROW(Server.CheckInactive());
}

// The lock behaves like a counter. Acquire succeeds only at zero, and a refused attempt adds
// nothing. After two DisableInteractive calls one EnableInteractive leaves 1, so Acquire still
// fails; the second brings it to 0 and Acquire succeeds.
TEST(NServer, InteractiveLock) {
  TNServer Server;
  EXPECT_TRUE(Server.AcquireInteractive());
  EXPECT_FALSE(Server.AcquireInteractive());
  Server.EnableInteractive();
  Server.DisableInteractive();
  Server.DisableInteractive();
  Server.EnableInteractive();
  EXPECT_FALSE(Server.AcquireInteractive());
  Server.EnableInteractive();
  EXPECT_TRUE(Server.AcquireInteractive());
}

// The digest is the prefix "ver3:" followed by the MD5 of the password in upper-case hex. An empty
// password is hashed like any other.
TEST(NServer, PasswordDigest) {
  EXPECT_EQ(PasswordDigest(""), "ver3:D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(PasswordDigest("abc"), "ver3:900150983CD24FB0D6963F7D28E17F72");
}

// SessionRestoreProc returns a reference to a shared slot. An empty slot gives false, otherwise
// the procedure's own result is passed on. The slot is emptied at the end for the tests that
// follow.
TEST(NServer, SessionRestoreProcedure) {
  EXPECT_FALSE(TryRestoreSession());
  SessionRestoreProc() = [] { return true; };
  EXPECT_TRUE(TryRestoreSession());
  SessionRestoreProc() = [] { return false; };
  EXPECT_FALSE(TryRestoreSession());
  SessionRestoreProc() = nullptr;
}

// A suite name of its own is needed, because GoogleTest does not let TEST and TEST_F share one
// suite.
class NServerRequestTest : public TServerTest {};

TEST_F(NServerRequestTest, JobStatusFromTextOrArray) {
  struct Case {
    Variant Data;
    int Work, Done;
    const char* Name;
  };
  // The array form holds global work, global done and global name, then the same three local
  // values. In the text form the root's name does not matter: "any" works here and "status" is
  // looked up below it.
  const Case Cases[] = {
      {"<any><status global_work_amount=\"10\" global_completion_status=\"3\" global_task_name=\"Шаг\" "
       "local_work_amount=\"4\" local_completion_status=\"1\" local_task_name=\"м\"/></any>",
       10, 3, "Шаг"},
      {TVariantArray{Variant(7), Variant(7), Variant("Всё"), Variant(0), Variant(0), Variant("")}, 7, 7, "Всё"},
      {StatusText(0, 0), 0, 0, ""},
  };
  for (const Case& C : Cases) {
    Connection->AnswerStatus(C.Data);
    TNServerJobStatus Status;
    Status.localTaskName = "stale";
    Server.GetJobStatus(1, Status);
    EXPECT_EQ(Status.globalWorkAmount, C.Work);
    EXPECT_EQ(Status.globalCompletionStatus, C.Done);
    EXPECT_EQ(Status.globalTaskName, C.Name);
  }
  TNServerJobStatus Status;
  Connection->AnswerStatus(Cases[0].Data);
  Server.GetJobStatus(1, Status);
  EXPECT_EQ(Status.localWorkAmount, 4);
  EXPECT_EQ(Status.localCompletionStatus, 1);
  EXPECT_EQ(Status.localTaskName, "м");
}

TEST_F(NServerRequestTest, JobStatusThatCannotBeRead) {
  struct Case {
    Variant Data;
    const char* Message;  // the start of the failure's message
  };
  // In order: no status node, a status node lacking attributes, an attribute that is no number,
  // and an empty Variant. Each must raise an exception and not yield a half-filled status.
  const Case Cases[] = {
      {"<s><other/></s>", "XML format error: child node with name \"status\" not found"},
      {"<s><status global_work_amount=\"1\"/></s>", "XMLPr: XML node"},
      {"<s><status global_work_amount=\"x\" global_completion_status=\"0\" global_task_name=\"\" "
       "local_work_amount=\"0\" local_completion_status=\"0\" local_task_name=\"\"/></s>",
       "'x' is not a valid integer value"},
      {Variant(), "Invalid variant type conversion"},
  };
  for (const Case& C : Cases) {
    Connection->AnswerStatus(C.Data);
    TNServerJobStatus Status;
    try {
      Server.GetJobStatus(1, Status);
      ADD_FAILURE() << C.Message;
    } catch (const Exception& E) {
      // rfind with position 0 can match only at the very start, so this is a prefix test.
      EXPECT_EQ(E.Message().rfind(C.Message, 0), 0u) << E.Message();
    }
  }
}

TEST(NServer, JobIsFinishedWhenAllWorkIsDone) {
  struct Case {
    int Done, Work;
    bool Finished;
  };
  // The rule is done >= work. So 0 of 0 is finished, and so is an overshoot such as 11 of 10.
  const Case Cases[] = {{0, 0, true}, {3, 10, false}, {10, 10, true}, {11, 10, true}, {0, 1, false}};
  for (const Case& C : Cases) {
    TNServerJobStatus Status;
    Status.globalCompletionStatus = C.Done;
    Status.globalWorkAmount = C.Work;
    EXPECT_EQ(IsJobFinished(Status), C.Finished) << C.Done << " of " << C.Work;
  }
}

TEST_F(NServerRequestTest, MetadataFromTextOrArrays) {
  Connection->AnswerMetadata(
      "<m><fields><f type=\"2\" name=\"ID\" len=\"0\" scale=\"0\"/><f type=\"0\" name=\"NAME\" len=\"40\" "
      "scale=\"0\"/></fields><header/><params><p type=\"3\" name=\"SUM\" len=\"0\" scale=\"2\"/></params></m>");
  TNServerMetadata Meta;
  Server.GetMetadata("Banks", Meta);
  ASSERT_EQ(Meta.Fields.size(), 2u);
  EXPECT_EQ(Meta.Fields[1].Name, "NAME");
  EXPECT_EQ(Meta.Fields[1].Length, 40);
  EXPECT_EQ(Meta.Fields[0].DataType, TNDataType::dtLong);
  EXPECT_TRUE(Meta.Header.empty());
  ASSERT_EQ(Meta.Params.size(), 1u);
  EXPECT_EQ(Meta.Params[0].Scale, 2);
  EXPECT_EQ(Meta.Params[0].DataType, TNDataType::dtCurrency);

  // The array form is stored by column, not by field: types, names, lengths, scales. For example
  // {1, 5}, {"D", "B"}, {0, 100}, {0, 0} describes D with type 1 and B with type 5 and length 100.
  auto Columns = [](TVariantArray ATypes, TVariantArray ANames, TVariantArray ALengths, TVariantArray AScales) {
    return Variant(TVariantArray{ATypes, ANames, ALengths, AScales});
  };
  Connection->AnswerMetadata(TVariantArray{Columns({1, 5}, {"D", "B"}, {0, 100}, {0, 0}), Columns({}, {}, {}, {}),
                                           Columns({0}, {"P"}, {10}, {0})});
  Server.GetMetadata("Docs", Meta);
  // Meta is reused from the first call. Two fields and "P" as first parameter show that
  // GetMetadata replaces old contents; appending would give four fields and leave "SUM" first.
  ASSERT_EQ(Meta.Fields.size(), 2u);
  EXPECT_EQ(Meta.Fields[0].DataType, TNDataType::dtDateTime);
  EXPECT_EQ(Meta.Fields[1].DataType, TNDataType::dtBinary);
  EXPECT_EQ(Meta.Fields[1].Length, 100);
  EXPECT_TRUE(Meta.Header.empty());
  EXPECT_EQ(Meta.Params.at(0).Name, "P");

  // An empty header element was accepted above, but a missing one is an error. The request is
  // still sent, so it shows up in the trace.
  Connection->AnswerMetadata("<m><fields/><params/></m>");
  EXPECT_THROW(Server.GetMetadata("Bad", Meta), Exception);
  EXPECT_EQ(Trace->Matching("metadata"), (std::vector<std::string>{"metadata Banks", "metadata Docs", "metadata Bad"}));
}

// Each Init builds a new connection, so its list of flags holds just the one job of this round.
// Data is overwritten by the answer, not appended to.
TEST_F(NServerInitTest, ProcessJobForwardsTheClientCompressionFlag) {
  for (bool Compress : {false, true}) {
    TMemIniFile File = Ini(Compress ? "" : "ClientCompression=false\n");
    Server.Init(&File);
    auto Connection = std::static_pointer_cast<TModeConnection>(Server.Connection());
    Connection->AnswerJob("<R/>");
    std::string Data = "stale";
    Server.ProcessJob("<T/>", Data);
    EXPECT_EQ(Data, "<R/>");
    EXPECT_EQ(Connection->SentCompressFlags(), std::vector<bool>{Compress});
  }
}

}  // namespace
