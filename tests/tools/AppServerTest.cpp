// The peer application server spoken to over HTTP on loopback: sessions, the
// TRUST_CODE check, CLIENTUPDATE, packed bodies, background jobs, injected errors,
// hostile answers, refused file names and the stop on SIGTERM.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "AppServer.h"
#include "AppServerClient.h"
#include "AppServerProcess.h"
#include "HostileAnswers.h"
#include "TestSupport.h"
#include "common/Base64.h"
#include "common/CompressionUtils.h"
#include "common/Digest.h"

namespace {

std::string Bytes(size_t ASize, unsigned ASeed) {
  std::string Text(ASize, '\0');
  for (size_t I = 0; I < ASize; ++I) Text[I] = static_cast<char>((I * 131 + ASeed * 7 + I / 251) & 0xFF);
  return Text;
}

uint32_t Crc(const std::string& AText) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(AText.data()), AText.size()));
}

// The inverse of the Base64 in a FILE element. AText must be valid Base64 in whole groups of four
// characters.
std::string Base64Decode(const std::string& AText) {
  if (AText.empty()) return {};
  std::string Bytes(AText.size(), '\0');
  // EVP_DecodeBlock counts the padding as zero bytes: 20 characters ending in one "=" give a
  // Length of 15 for 14 real bytes. The padding is therefore counted below and cut off.
  int Length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(Bytes.data()),
                               reinterpret_cast<const unsigned char*>(AText.data()), static_cast<int>(AText.size()));
  size_t Padding = AText.size() >= 2 && AText.substr(AText.size() - 2) == "==" ? 2 : AText.back() == '=' ? 1 : 0;
  Bytes.resize(Length - Padding);
  return Bytes;
}

// One entry of the client's file list. SIZE and CRC come from the content while TIME is the same
// for every entry, so the tests describe a changed file through its size or CRC alone.
std::string FileElement(const std::string& AName, const std::string& AContent) {
  return "<FILE NAME=\"" + AName + "\" SIZE=\"" + std::to_string(AContent.size()) +
         "\" TIME=\"2024-03-05T14:07:09.120\" CRC=\"" + std::to_string(Crc(AContent)) + "\"/>";
}

// Gives each test its own reference folder, a folder outside it, a folder for logs and parameter
// files, and a server that is not yet running. A test calls Start itself, so it can first add
// files, links or flag files. After Start, requests go through FClient.
class AppServerTest : public ::testing::Test {
 protected:
  // Lays out one file for each situation the tests need. The .exe, .bpl and .ocx files at the top
  // belong to the client, readme.txt and sub/x.bpl do not under the default masks, and link.bpl
  // leads out of the folder. big.bpl has 250000 bytes, which makes three chunks at the default
  // max_size: 100000, 100000 and 50000.
  void SetUp() override {
    std::filesystem::create_directories(FRef / "sub");
    WriteFile(FRef / "MainController.exe", FMain);
    WriteFile(FRef / "a.bpl", Bytes(5000, 1));
    WriteFile(FRef / "new.ocx", Bytes(300, 2));
    WriteFile(FRef / "big.bpl", Bytes(250000, 3));
    WriteFile(FRef / "empty.bpl", "");
    WriteFile(FRef / "readme.txt", "not part of the client");
    WriteFile(FRef / "sub/x.bpl", "one level down");
    WriteFile(FOutside / "secret.bpl", "outside");
    std::filesystem::create_symlink(FOutside / "secret.bpl", FRef / "link.bpl");
  }

  void Start(const std::vector<std::string>& AFlags = {}) {
    // The log is printed on failure because the server's stderr, and with it the reason, goes
    // there.
    ASSERT_TRUE(FServer.Start(FRef.Path(), AFlags, FLog)) << ReadFile(FLog);
    // A new client for each start, since a restarted server may listen on another port.
    FClient = std::make_unique<TAppServerClient>(FServer.Port());
  }

  // Asks for one chunk and returns the unpacked answer, which is either the CLIENTUPDATE document
  // or an "error:" text. AName goes into the attribute as given, so it must not need XML escaping.
  std::string GetFile(int64_t ASession, const std::string& AName, int64_t AOffset, int64_t AMaxSize = 100000) {
    return FClient->Process(ASession, "<CLIENTUPDATE action=\"get_file\" file_name=\"" + AName + "\" max_size=\"" +
                                          std::to_string(AMaxSize) + "\" offset=\"" + std::to_string(AOffset) + "\"/>");
  }

  // The names that compare_files gives for an empty client folder and one resource.
  std::vector<std::string> NamesToCopy(int64_t ASession, const std::string& AResource) {
    pugi::xml_document Answer = ParseAnswer(
        FClient->Process(ASession, "<CLIENTUPDATE action=\"compare_files\"><FILE/><RESOURCE><RESOURCE NAME=\"" +
                                       AResource + "\"/></RESOURCE></CLIENTUPDATE>"));
    std::vector<std::string> Names;
    // The action is not looked at: an empty client folder has nothing to delete, so the entries
    // are taken as copies.
    for (pugi::xml_node File : Answer.document_element().children("FILE")) Names.push_back(File.attribute("NAME").value());
    return Names;
  }

  // The order of the members matters. FLog is built from FTemp, so FTemp must come first, and
  // since members are destroyed in reverse, FServer stops its process before the folder objects
  // go.
  TTempDir FRef, FOutside, FTemp;
  std::string FLog = FTemp / "appserver.log";
  std::string FMain = Bytes(7000, 9);
  TAppServerProcess FServer;
  std::unique_ptr<TAppServerClient> FClient;
};

TEST_F(AppServerTest, AnonymousSessionOpensAndCloses) {
  Start();
  pugi::xml_document Check = ParseAnswer(FClient->Process(
      0, "<SESSIONPROVIDER action=\"check_sessions_count\" LOGIN=\"nobody\" CERTFINGERPRINT=\"\"/>"));
  // Asked before the first login, when no session of this login can exist yet.
  EXPECT_STREQ(Check.document_element().attribute("session_already_exists").value(), "0");
  int64_t Session = FClient->LoginNobody();
  int64_t Second = FClient->LoginNobody();
  EXPECT_NE(Session, Second) << "nobody may hold several sessions";
  const std::string Describe = "<CLIENTUPDATE action=\"get_resource_description\"/>";
  EXPECT_EQ(AnswerKind(FClient->Process(Session, Describe)), "ok");
  pugi::xml_document Logout = ParseAnswer(FClient->Process(
      Session, "<SESSIONPROVIDER action=\"logout\" SESSION_ID=\"" + std::to_string(Session) + "\"/>"));
  EXPECT_STREQ(Logout.document_element().attribute("ok").value(), "1");
  EXPECT_EQ(ErrorCode(FClient->Process(Session, Describe)), 8) << "a closed session is refused";
  EXPECT_EQ(ErrorCode(FClient->Process(0, Describe)), 8) << "no session is refused";
  EXPECT_EQ(ErrorCode(FClient->Process(424242, Describe)), 8) << "an unknown session is refused";
  // The second session still works, so a logout closes the one session it names and not the others
  // of the same login.
  EXPECT_EQ(AnswerKind(FClient->Process(Second, Describe)), "ok");
}

// Only alice is on the user list. A wrong password, a login that is not listed and an empty login
// must give 401, while nobody enters without being listed.
TEST_F(AppServerTest, PasswordLoginsAreCheckedAgainstTheUserList) {
  Start({"--user", "alice:secret", "--no-session-overwrite"});
  struct Case {
    const char* Login;
    const char* Password;
    bool Accepted;
  };
  const Case Cases[] = {{"alice", "secret", true}, {"alice", "wrong", false}, {"bob", "secret", false},
                        {"nobody", "", true},      {"", "", false}};
  for (const Case& C : Cases) {
    std::string Answer = FClient->Process(0, std::string("<SESSIONPROVIDER action=\"login\" LOGIN=\"") + C.Login +
                                                 "\" PASSWORD=\"ver3:" + MD5Hex(C.Password, true) + "\"/>");
    // A missing SESSION_ID reads as 0, so the comparison holds for refusals as well as for
    // accepted logins.
    EXPECT_EQ(ParseAnswer(Answer).document_element().attribute("SESSION_ID").as_llong(0) > 0, C.Accepted)
        << C.Login << ": " << Answer;
    if (!C.Accepted) {
      EXPECT_EQ(ErrorCode(Answer), 401) << Answer;
    }
  }
  pugi::xml_document Check = ParseAnswer(
      FClient->Process(0, "<SESSIONPROVIDER action=\"check_sessions_count\" LOGIN=\"alice\" CERTFINGERPRINT=\"\"/>"));
  // The accepted login in the loop above left alice's session open, so this check must come after
  // it. The flag --no-session-overwrite is what turns can_overwrite_session to 0.
  EXPECT_STREQ(Check.document_element().attribute("session_already_exists").value(), "1");
  EXPECT_STREQ(Check.document_element().attribute("can_overwrite_session").value(), "0");
}

// Sends the tasks with PostForm, because Process would sign them and so supply the very attribute
// under test.
TEST_F(AppServerTest, RequestsWithoutAValidTrustCodeAreRefused) {
  Start();
  int64_t Session = FClient->LoginNobody();
  const std::string Task = "<CLIENTUPDATE action=\"get_resource_description\"";
  struct Case {
    std::string Text;
    int Code;
  };
  // The valid value is the MD5 of the root name joined to the action. A missing or wrong value
  // gives 403, text that is not XML gives 400, and -999 means that ErrorCode found no error.
  const Case Cases[] = {{Task + "/>", 403},
                        {Task + " TRUST_CODE=\"00000000000000000000000000000000\"/>", 403},
                        {Task + " TRUST_CODE=\"" + MD5Hex("CLIENTUPDATEget_resource_description", false) + "\"/>", -999},
                        {"not xml", 400}};
  for (const Case& C : Cases) {
    THttpAnswer Answer = FClient->PostForm("job_process", Session, {{"task", C.Text}});
    // These refusals travel in the body; the HTTP status stays 200.
    EXPECT_EQ(Answer.Status, 200);
    EXPECT_EQ(ErrorCode(Answer.Body), C.Code) << C.Text << " -> " << Answer.Body;
  }
}

TEST_F(AppServerTest, ResourceDescriptionCarriesTheGivenAttributes) {
  WriteFile(FTemp / "params.xml", "<PARAMS><ini>[SERVER]\nServerMode=HTTP</ini></PARAMS>");
  // The description has a line break between its elements, which matters for the attribute check
  // below. Its single mask replaces the defaults, so MainController.exe and new.ocx drop out of
  // the compare_files answer.
  WriteFile(FTemp / "res.xml", "<RESOURCELIST>\n<RESOURCE><RESOURCE NAME=\"CLIENT\"><ITEM><ITEM PATH=\"*.BPL\"/></ITEM>"
                               "</RESOURCE></RESOURCE></RESOURCELIST>");
  Start({"--update-type", "1", "--share-folder", "/srv/share", "--updater-params", FTemp / "params.xml",
         "--resource-description", FTemp / "res.xml"});
  int64_t Session = FClient->LoginNobody();
  pugi::xml_document Doc = ParseAnswer(FClient->Process(Session, "<CLIENTUPDATE action=\"get_resource_description\"/>"));
  pugi::xml_node Root = Doc.document_element();
  EXPECT_STREQ(Root.attribute("client_update_type_default").value(), "1");
  EXPECT_STREQ(Root.attribute("client_share_folder").value(), "/srv/share");
  // An XML parser turns a raw line break inside an attribute into a space. Equality with the file
  // therefore needs the server to send the break as a character reference.
  EXPECT_EQ(std::string(Root.attribute("client_resource_description").value()), ReadFile(FTemp / "res.xml"));
  EXPECT_FALSE(Root.attribute("client_pathes_list")) << "attributes without a flag are not sent";
  EXPECT_FALSE(Root.attribute("update_server_ini"));
  // The parameters come as the text of a child element, so their own markup must arrive escaped or
  // as CDATA to read back as one string.
  EXPECT_EQ(std::string(Root.child("client_updater_params").text().get()), ReadFile(FTemp / "params.xml"));
  // The description's masks decide compare_files: only *.BPL now.
  EXPECT_EQ(NamesToCopy(Session, "client"), (std::vector<std::string>{"\\a.bpl", "\\big.bpl", "\\empty.bpl"}));
}

// Describes a client folder with equal, changed, surplus and unrelated files and checks the whole
// list of instructions, then fetches each file to be copied.
TEST_F(AppServerTest, CompareFilesAnswersCopyAndDeleteInstructions) {
  Start();
  int64_t Session = FClient->LoginNobody();
  // As long as the reference a.bpl, so the CRC alone reveals the change. big.bpl is sent with
  // 249999 bytes instead of 250000, which differs in size too.
  std::string ChangedSameSize = Bytes(5000, 77);
  std::string Request = "<CLIENTUPDATE action=\"compare_files\"><FILE>" + FileElement("MAINCONTROLLER.EXE", FMain) +
                        FileElement("A.BPL", ChangedSameSize) + FileElement("big.bpl", Bytes(249999, 3)) +
                        FileElement("empty.bpl", "") + FileElement("old.ocx", "gone") +
                        FileElement("readme.txt", "x") + FileElement("sub\\x.bpl", "one level down") +
                        "</FILE><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE></CLIENTUPDATE>";
  pugi::xml_document Doc = ParseAnswer(FClient->Process(Session, Request));
  std::vector<std::string> Got;
  // Each instruction becomes "action name crc". A delete carries no CRC, which is why its expected
  // text ends in a space.
  for (pugi::xml_node File : Doc.document_element().children("FILE"))
    Got.push_back(std::string(File.attribute("action").value()) + " " + File.attribute("NAME").value() + " " +
                  File.attribute("CRC").value());
  // Equal MainController.exe (name in other case) and empty.bpl need nothing;
  // readme.txt and sub\x.bpl lie outside the masks and stay; link.bpl leads out.
  // Names carry one leading backslash, as the application server writes them.
  std::vector<std::string> Expected = {"copy \\a.bpl " + std::to_string(Crc(Bytes(5000, 1))),
                                       "copy \\big.bpl " + std::to_string(Crc(Bytes(250000, 3))),
                                       "copy \\new.ocx " + std::to_string(Crc(Bytes(300, 2))),
                                       "delete \\old.ocx "};
  // The vectors are compared in order, so the sequence of the instructions is part of what is
  // checked.
  EXPECT_EQ(Got, Expected);
  // get_file takes the names exactly as compare_files gave them.
  for (pugi::xml_node File : Doc.document_element().children("FILE")) {
    // The file to delete is not in the reference folder, so there is nothing to fetch for it.
    if (std::string(File.attribute("action").value()) != "copy") continue;
    EXPECT_EQ(AnswerKind(GetFile(Session, File.attribute("NAME").value(), 0)), "ok") << File.attribute("NAME").value();
  }
}

TEST_F(AppServerTest, CompareFilesLeavesOutWhatLinksLeadOutTo) {
  // Together with link.bpl from SetUp this covers links to folders and to files, each leading once
  // to a place inside the reference folder and once outside. The links must exist before the
  // server is asked to compare.
  std::filesystem::create_directory_symlink(FRef / "sub", FRef / "indir");
  std::filesystem::create_directory_symlink(FOutside.Path(), FRef / "outdir");
  std::filesystem::create_symlink(FOutside / "secret.bpl", FRef / "sub/out.bpl");
  std::filesystem::create_symlink(FRef / "a.bpl", FRef / "sub/in.bpl");
  // A mask with a folder part, so that files one level down and those behind folder links are
  // considered.
  WriteFile(FTemp / "res.xml", "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\"><ITEM><ITEM PATH=\"*\\*.BPL\"/>"
                               "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
  Start({"--resource-description", FTemp / "res.xml"});
  int64_t Session = FClient->LoginNobody();
  std::vector<std::string> Names = NamesToCopy(Session, "CLIENT");
  // Sorting removes the order in which the folders were walked. Upper case sorts before lower case
  // here, so MainController.exe comes first.
  std::sort(Names.begin(), Names.end());
  // The first part of the mask takes the files at the top too; link.bpl there,
  // sub\out.bpl and all that outdir holds lead out.
  EXPECT_EQ(Names, (std::vector<std::string>{"\\MainController.exe", "\\a.bpl", "\\big.bpl", "\\empty.bpl",
                                             "\\indir\\in.bpl", "\\indir\\x.bpl", "\\new.ocx", "\\readme.txt",
                                             "\\sub\\in.bpl", "\\sub\\x.bpl"}));
}

// With --compare-answer the server sends the file's text unchanged. The whole answer is compared,
// so even a name such as ..\..\x, which climbs out of a folder, must pass through without being
// checked or rewritten.
TEST_F(AppServerTest, CompareAnswerFileIsGivenAsItIs) {
  const std::string Answer = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"..\\..\\x\" CRC=\"1\"/></CLIENTUPDATE>";
  WriteFile(FTemp / "answer.xml", Answer);
  Start({"--compare-answer", FTemp / "answer.xml"});
  int64_t Session = FClient->LoginNobody();
  EXPECT_EQ(FClient->Process(Session, "<CLIENTUPDATE action=\"compare_files\"><FILE/><RESOURCE/></CLIENTUPDATE>"),
            Answer);
}

// Reads big.bpl chunk by chunk as a client does and joins the parts, then tries an empty file and
// the limits of offset and max_size.
TEST_F(AppServerTest, GetFileGivesChunksOfAtMostMaxSize) {
  Start();
  int64_t Session = FClient->LoginNobody();
  struct Case {
    int64_t Offset;
    int PartSize;
    const char* Finished;
    bool HasTime;
  };
  // 250000 bytes at 100000 a chunk leave 50000 for the third. That last chunk alone has
  // finished="1" and the time attribute.
  const Case Cases[] = {{0, 100000, "0", false}, {100000, 100000, "0", false}, {200000, 50000, "1", true}};
  std::string Received;
  for (const Case& C : Cases) {
    // The name differs from the file on disk in case and has a leading backslash; both must be
    // accepted.
    pugi::xml_document Doc = ParseAnswer(GetFile(Session, "\\BIG.BPL", C.Offset));
    pugi::xml_node Root = Doc.document_element();
    EXPECT_EQ(Root.attribute("part_size").as_int(-1), C.PartSize) << C.Offset;
    EXPECT_STREQ(Root.attribute("finished").value(), C.Finished) << C.Offset;
    EXPECT_EQ(static_cast<bool>(Root.attribute("time")), C.HasTime) << C.Offset;
    std::string Chunk = Base64Decode(Root.child("FILE").text().get());
    // part_size counts the decoded bytes, not the Base64 characters.
    EXPECT_EQ(Chunk.size(), static_cast<size_t>(C.PartSize));
    Received += Chunk;
  }
  EXPECT_EQ(Received, Bytes(250000, 3));
  pugi::xml_document Last = ParseAnswer(GetFile(Session, "big.bpl", 200000));
  EXPECT_EQ(std::string(Last.document_element().attribute("time").value()).size(), 23u) << "YYYY-MM-DDTHH:MM:SS.ZZZ";

  pugi::xml_document Empty = ParseAnswer(GetFile(Session, "empty.bpl", 0));
  EXPECT_STREQ(Empty.document_element().attribute("part_size").value(), "0");
  EXPECT_STREQ(Empty.document_element().attribute("finished").value(), "1");
  // An empty file still needs its FILE element, so that it can be told from an answer without
  // content. ASSERT is used because the next line reads that element.
  ASSERT_TRUE(Empty.document_element().child("FILE"));
  EXPECT_STREQ(Empty.document_element().child("FILE").text().get(), "");

  // The file has 250000 bytes, so this offset lies one past its end.
  EXPECT_EQ(ErrorCode(GetFile(Session, "big.bpl", 250001)), 400) << "an offset past the end";
  EXPECT_EQ(ErrorCode(GetFile(Session, "big.bpl", 0, 0)), 400) << "max_size 0";
}

// A client asks for a file's next chunk at the count of bytes received: an offset
// that does not follow a chunk served under any spelling of the name is logged,
// and with --strict-offsets refused.
TEST_F(AppServerTest, AnOffsetThatDoesNotFollowAServedChunkIsFlagged) {
  // Runs the same requests with and without --strict-offsets. The log must flag the same offsets
  // in both runs; the answers differ.
  for (bool Strict : {false, true}) {
    SCOPED_TRACE(Strict);
    // On the first pass no server runs yet and Terminate returns at once.
    FServer.Terminate();
    // The server appends to its log, so lines of the first run would otherwise satisfy the
    // searches of the second.
    std::filesystem::remove(FLog);
    Start(Strict ? std::vector<std::string>{"--strict-offsets"} : std::vector<std::string>{});
    int64_t Session = FClient->LoginNobody();
    // Asked before any chunk was served, so offset 100000 follows nothing even though the file is
    // long enough.
    std::string Ahead = GetFile(Session, "\\big.bpl", 100000);
    EXPECT_EQ(ErrorCode(Ahead), Strict ? 400 : -999) << Ahead;
    EXPECT_EQ(ErrorCode(GetFile(Session, "\\big.bpl", 0)), -999);
    // The chunk served from offset 0 ended at 100000, so this offset follows it although the name
    // is spelled differently.
    EXPECT_EQ(ErrorCode(GetFile(Session, "\\BIG.BPL", 100000)), -999) << "the same file in another spelling";
    // After the two chunks the next offset would be 200000; 150000 falls inside the second one.
    EXPECT_EQ(ErrorCode(GetFile(Session, "big.bpl", 150000)), Strict ? 400 : -999);
    const std::string Log = ReadFile(FLog);
    EXPECT_NE(Log.find("get_file offset 100000 does not follow a served chunk of '\\big.bpl'\n"), std::string::npos)
        << Log;
    EXPECT_NE(Log.find("get_file offset 150000 does not follow a served chunk of 'big.bpl'\n"), std::string::npos)
        << Log;
    // The log quotes names as the client wrote them, so the accepted spelling must not appear in a
    // complaint.
    EXPECT_EQ(Log.find("does not follow a served chunk of '\\BIG.BPL'"), std::string::npos) << Log;
  }
}

// Compares whole answers as text, which fixes the order of the attributes and the form
// <FILE></FILE> for an empty file, details that a parsed comparison would miss.
TEST_F(AppServerTest, GetFileAnswerHasItsFixedShape) {
  Start();
  int64_t Session = FClient->LoginNobody();
  std::string Last = GetFile(Session, "sub\\x.bpl", 0);
  // The write time depends on when SetUp ran, so it is taken from the answer itself and put into
  // the expected text.
  std::string Time = ParseAnswer(Last).document_element().attribute("time").value();
  struct Case {
    std::string Answer, Expected;
  };
  // With max_size 4 the first chunk is four bytes, part_size 4 and unfinished, so it has no time.
  // The 14 bytes of sub\x.bpl fit into one chunk, so it is finished at once and has one.
  const Case Cases[] = {
      {GetFile(Session, "big.bpl", 0, 4),
       "<CLIENTUPDATE action=\"get_file\" part_size=\"4\" finished=\"0\"><FILE>" + EncodeBase64(Bytes(4, 3)) +
           "</FILE></CLIENTUPDATE>"},
      {Last, "<CLIENTUPDATE action=\"get_file\" part_size=\"14\" finished=\"1\" time=\"" + Time +
                 "\"><FILE>b25lIGxldmVsIGRvd24=</FILE></CLIENTUPDATE>"},
      {GetFile(Session, "empty.bpl", 0),
       "<CLIENTUPDATE action=\"get_file\" part_size=\"0\" finished=\"1\" time=\"" +
           std::string(ParseAnswer(GetFile(Session, "empty.bpl", 0)).document_element().attribute("time").value()) +
           "\"><FILE></FILE></CLIENTUPDATE>"},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Answer, C.Expected);
  // Without this check a missing time would go unnoticed, because the expected text is built from
  // the same value.
  EXPECT_EQ(Time.size(), 23u);
}

TEST_F(AppServerTest, AFileChangedBetweenChunksGivesItsNewBytes) {
  // The chunk after the first is read ahead while the client handles the first;
  // a file changed meanwhile must be answered as it is now.
  namespace fs = std::filesystem;
  // One way of changing a file between its first and second chunk. Each case works on a file of
  // its own, so chunks served in one case cannot affect the next.
  struct Case {
    const char* Name;
    std::string NewBytes;
    std::chrono::seconds TimeShift;  // of the write time, against the old one
    bool ByRename;
  };
  // Size alone cannot reveal the first two changes, and the second also has an earlier write time,
  // so a check for newer files would miss it. The third replaces the file through a rename, and
  // the last makes it shorter.
  const Case Cases[] = {
      {"same size, other bytes, later write time", Bytes(250000, 4), std::chrono::seconds(10), false},
      {"same size, other bytes, earlier write time", Bytes(250000, 5), std::chrono::seconds(-10), false},
      {"a larger file put in its place", Bytes(260000, 6), std::chrono::seconds(10), true},
      {"a shorter file", Bytes(150000, 7), std::chrono::seconds(10), false},
  };
  for (size_t I = 0; I < std::size(Cases); ++I) WriteFile(FRef / ("change" + std::to_string(I) + ".bpl"), Bytes(250000, 3));
  Start();
  int64_t Session = FClient->LoginNobody();
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const Case& C = Cases[I];
    SCOPED_TRACE(C.Name);
    std::string Name = "change" + std::to_string(I) + ".bpl", Path = FRef / Name;
    pugi::xml_document First = ParseAnswer(GetFile(Session, Name, 0));
    // Proves that the first chunk came from the old content, so any difference in the second is
    // due to the change.
    ASSERT_EQ(Base64Decode(First.document_element().child("FILE").text().get()), Bytes(250000, 3).substr(0, 100000));
    // Time for the next chunk to be read ahead from the old file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Must be read before the new bytes are written, because the shift is counted from the old
    // write time.
    fs::file_time_type OldTime = fs::last_write_time(Path);
    std::string Written = C.ByRename ? Path + ".new" : Path;
    WriteFile(Written, C.NewBytes);
    // Sets the time explicitly, since the write itself would leave the current time. For a rename
    // it is set before the file is moved, so the path never shows the new file with another time.
    fs::last_write_time(Written, OldTime + C.TimeShift);
    if (C.ByRename) fs::rename(Written, Path);
    pugi::xml_document Second = ParseAnswer(GetFile(Session, Name, 100000));
    // substr stops at the end of the text: the 260000-byte file gives a full 100000, the
    // 150000-byte file the remaining 50000.
    std::string Expected = C.NewBytes.substr(100000, 100000);
    EXPECT_EQ(Second.document_element().attribute("part_size").as_llong(-1), static_cast<int64_t>(Expected.size()));
    // Compared inside EXPECT_TRUE so that a failure does not print two chunks of up to 100000
    // bytes.
    EXPECT_TRUE(Base64Decode(Second.document_element().child("FILE").text().get()) == Expected)
        << "the chunk is not the new file's";
  }
}

// Checks the names that get_file accepts. 400 means the name itself is refused, 404 that it stays
// inside the folder but names no file, and -999 that the file is served.
TEST_F(AppServerTest, FileNamesThatLeaveTheFolderAreRefused) {
  std::filesystem::create_symlink(FRef / "a.bpl", FRef / "inlink.bpl");
  std::filesystem::create_directory_symlink(FRef / "sub", FRef / "indir");
  std::filesystem::create_directory_symlink(FOutside.Path(), FRef / "outdir");
  Start();
  int64_t Session = FClient->LoginNobody();
  struct Case {
    const char* Name;
    int Code;
  };
  // Any ".." is refused, even in sub/../a.bpl, which would end inside the folder. One leading
  // backslash is accepted because compare_files writes names that way; two are refused. Letter
  // case does not matter, neither for files nor for linked folders.
  const Case Cases[] = {{"..\\secret.bpl", 400},       {"sub\\..\\..\\secret.bpl", 400}, {"sub/../a.bpl", 400},
                        {"C:\\Windows\\win.ini", 400}, {"/etc/passwd", 400},              {"\\\\server\\share\\a.bpl", 400},
                        {"link.bpl", 400},             {"missing.bpl", 404},              {"SUB\\X.BPL", -999},
                        {"\\a.bpl", -999},            {"\\sub\\x.bpl", -999},           {"\\\\sub\\x.bpl", 400},
                        {"\\..\\secret.bpl", 400},  {"\\C:\\x", 400},                 {"\\link.bpl", 400},
                        // Links that end inside the folder are followed; one on the way out is not.
                        {"inlink.bpl", -999},          {"indir\\x.bpl", -999},          {"INDIR\\X.BPL", -999},
                        {"outdir\\secret.bpl", 400}, {"OUTDIR\\secret.bpl", 400},     {"a.bpl\\x", 404},
                        {"sub", 404}};
  for (const Case& C : Cases)
    EXPECT_EQ(ErrorCode(GetFile(Session, C.Name, 0)), C.Code) << C.Name;
}

// Packing the request and packing the answer are independent: the marker at the start of the body
// announces the first, zip_result asks for the second.
TEST_F(AppServerTest, PackedBodiesTravelBothWays) {
  Start();
  int64_t Session = FClient->LoginNobody();
  struct Case {
    size_t Filler;
    bool PackRequest;
    bool Zip;
    bool PackedAnswer;
  };
  // The answer echoes the request, so it is about as long as the filler.
  const Case Cases[] = {{100, false, true, false}, {20000, true, true, true}, {20000, false, true, true},
                        {20000, true, false, false}};
  for (const Case& C : Cases) {
    // Signed before packing, because the trust code belongs to the task document and not to the
    // bytes sent.
    std::string Task = SignTask("<ECHO action=\"echo\" data=\"" + std::string(C.Filler, 'x') + "\"/>", C.Zip);
    std::string Body = Task;
    // CompressBytes works in place, so it is given the copy.
    if (C.PackRequest) CompressBytes(Body, GzipMarker);
    THttpAnswer Answer = FClient->PostRaw("job_process", Session, Body);
    ASSERT_EQ(Answer.Status, 200) << Answer.Body;
    // An answer is packed when the task asks for it and it is long enough: 100 characters with
    // zip_result="1" come back plain, 20000 come back packed. With zip_result="0" the 20000 stay
    // plain even though the request was packed.
    EXPECT_EQ(HasGzipMarker(Answer.Body), C.PackedAnswer) << C.Filler << " " << C.Zip;
    pugi::xml_document Doc = ParseAnswer(Unpacked(Answer.Body));
    EXPECT_EQ(std::string(Doc.document_element().attribute("data").value()).size(), C.Filler);
    EXPECT_STREQ(Doc.document_element().attribute("echoed").value(), "1");
  }
  // The marker promises packed data that does not follow. Unlike the errors of a task, this one is
  // an HTTP status.
  THttpAnswer Broken = FClient->PostRaw("job_process", Session, std::string("gzipv2") + "not a gzip member");
  EXPECT_EQ(Broken.Status, 400);
  THttpAnswer NoMethod = FClient->PostRaw("", Session, SignTask("<ECHO action=\"echo\"/>"));
  EXPECT_EQ(NoMethod.Status, 400);
}

TEST_F(AppServerTest, PackAllPacksEvenSmallAnswersOfEveryOperation) {
  // A delay of 0 still turns the echo into a background job, which gives the test a job to ask
  // about and to fetch.
  Start({"--pack-all", "--slow", "echo=0"});
  int64_t Session = FClient->LoginNobody();
  THttpAnswer Started = FClient->PostForm("job_process", Session, {{"task", SignTask("<ECHO action=\"echo\"/>")}});
  ASSERT_TRUE(HasGzipMarker(Started.Body));
  std::string Text = Unpacked(Started.Body);
  ASSERT_EQ(Text.rfind("job started:", 0), 0u) << Text;
  // "job started:" has 12 characters; the rest is the job's number.
  std::string ID = Text.substr(12);
  // The status is asked first, because a job can be fetched just once.
  for (const char* Method : {"job_get_status", "job_fetch"}) {
    THttpAnswer Answer = FClient->PostForm(Method, Session, {{"job_id", ID}});
    EXPECT_TRUE(HasGzipMarker(Answer.Body)) << Method;
    EXPECT_EQ(AnswerKind(Unpacked(Answer.Body)), "ok") << Method << ": " << Unpacked(Answer.Body);
  }
}

// Follows one job from its start through polling to its single fetch, then starts and cancels a
// second one.
TEST_F(AppServerTest, SlowRequestsRunAsBackgroundJobs) {
  Start({"--slow", "compare_files=400"});
  int64_t Session = FClient->LoginNobody();
  std::string Started = FClient->Process(
      Session, "<CLIENTUPDATE action=\"compare_files\"><FILE/><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE></CLIENTUPDATE>");
  ASSERT_EQ(Started.rfind("job started:", 0), 0u) << Started;
  std::string ID = Started.substr(12);
  // Asks for the job's progress and checks the fixed parts of the answer on each call. The total
  // is 100, so the returned value reads as a percentage.
  auto Status = [&] {
    pugi::xml_document Doc = ParseAnswer(Unpacked(FClient->PostForm("job_get_status", Session, {{"job_id", ID}}).Body));
    pugi::xml_node Node = Doc.document_element().child("status");
    EXPECT_STREQ(Node.attribute("global_work_amount").value(), "100");
    EXPECT_TRUE(Node.attribute("local_task_name"));
    return Node.attribute("global_completion_status").as_int(-1);
  };
  // Asked right after the start, while most of the 400 ms are still to run.
  EXPECT_LT(Status(), 100);
  EXPECT_EQ(ErrorCode(FClient->PostForm("job_fetch", Session, {{"job_id", ID}}).Body), 400) << "still running";
  // No session with this number was opened, so the answer is the session error 8 and not one about
  // the job.
  EXPECT_EQ(ErrorCode(FClient->PostForm("job_get_status", Session + 1, {{"job_id", ID}}).Body), 8);
  // Longer than the job's 400 ms, counted from a moment when it was already running.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_EQ(Status(), 100);
  pugi::xml_document Result = ParseAnswer(FClient->PostForm("job_fetch", Session, {{"job_id", ID}}).Body);
  // The five files within the default masks are MainController.exe, a.bpl, big.bpl, empty.bpl and
  // new.ocx. The client sent an empty list, so all of them are to be copied.
  EXPECT_EQ(std::distance(Result.document_element().children("FILE").begin(),
                          Result.document_element().children("FILE").end()), 5);
  EXPECT_EQ(ErrorCode(FClient->PostForm("job_fetch", Session, {{"job_id", ID}}).Body), 404) << "fetched once";

  // job_start answers with a document that has a job_id attribute, where a slow job_process
  // answers with the text "job started:".
  THttpAnswer StartAnswer = FClient->PostForm("job_start", Session, {{"task", SignTask("<CLIENTUPDATE action=\"compare_files\"/>")}});
  int Job = ParseAnswer(StartAnswer.Body).document_element().attribute("job_id").as_int(-1);
  ASSERT_GT(Job, 0) << StartAnswer.Body;
  THttpAnswer Cancel = FClient->PostForm("job_cancel", Session, {{"job_id", std::to_string(Job)}});
  EXPECT_EQ(Cancel.Body, "<JOB ok=\"1\"/>");
  // A cancelled job gives 400, unlike a fetched one, which is gone and gives 404.
  EXPECT_EQ(ErrorCode(FClient->PostForm("job_fetch", Session, {{"job_id", std::to_string(Job)}}).Body), 400);
}

TEST_F(AppServerTest, InjectedErrorsTakeEachForm) {
  // Each --fail names an action and the kind of error, followed by optional values such as code,
  // text, after and count. The actions here are made-up names, so each rule is triggered by
  // exactly the echo that carries its name.
  Start({"--fail", "nerim=nerim", "--fail", "ignorable=error,code=77", "--fail", "lost=code8", "--fail",
         "fatal=fatal,text=Всё плохо", "--fail", "warn=warnings,text=Осторожно", "--fail", "hint=hints", "--fail",
         "once=error,count=1", "--fail", "down=http500", "--fail", "later=error,after=2,count=1"});
  int64_t Session = FClient->LoginNobody();
  // AAction picks the rule to trigger; AInner can add the element that asks for an error to be
  // ignored.
  auto Echo = [&](const std::string& AAction, const std::string& AInner = "") {
    return FClient->Process(Session, "<ECHO action=\"" + AAction + "\">" + AInner + "</ECHO>");
  };
  EXPECT_EQ(Echo("nerim").rfind("NERIM-1234 ", 0), 0u);
  EXPECT_EQ(ErrorCode(Echo("lost")), 8);
  std::string Fatal = Echo("fatal");
  EXPECT_EQ(ErrorCode(Fatal), 500);
  EXPECT_NE(Fatal.find("<![CDATA[Всё плохо]]>"), std::string::npos) << Fatal;
  // A fatal error offers no IGNORE_PARAMS, so the client gets nothing it could send back to pass
  // it.
  EXPECT_EQ(Fatal.find("IGNORE_PARAMS"), std::string::npos);

  std::string Ignorable = Echo("ignorable");
  // Skips the six characters of "error:" to reach the document.
  pugi::xml_document Doc = ParseAnswer(Ignorable.substr(6));
  pugi::xml_node Ignore = Doc.document_element().child("IGNORE_PARAMS").child("IGNORE_PARAMS");
  EXPECT_STREQ(Ignore.attribute("CODE").value(), "77") << Ignorable;
  // The CODE offered in IGNORE_PARAMS comes back as the id of ignore_exception, and the same
  // action then succeeds.
  EXPECT_EQ(AnswerKind(Echo("ignorable", "<ignore_exception id=\"77\"/>")), "ok") << "the repetition is served";

  pugi::xml_document Warn = ParseAnswer(Echo("warn"));
  EXPECT_STREQ(Warn.document_element().child("WARNINGS").first_child().text().get(), "Осторожно");
  EXPECT_TRUE(ParseAnswer(Echo("hint")).document_element().child("HINTS").first_child());

  // The rule gives no code, so this is the default one.
  EXPECT_EQ(ErrorCode(Echo("once")), 100);
  EXPECT_EQ(AnswerKind(Echo("once")), "ok") << "count=1 fails only the first";
  for (const char* Expected : {"ok", "ok", "error", "ok"})
    EXPECT_EQ(AnswerKind(Echo("later")), Expected) << "after=2,count=1 fails only the third";

  // Sent with PostForm because Process expects status 200.
  THttpAnswer Down = FClient->PostForm("job_process", Session, {{"task", SignTask("<ECHO action=\"down\"/>")}});
  EXPECT_EQ(Down.Status, 500);
}

// Each kind spoils one property of a get_file answer and leaves the rest as it was, so a client
// can be tested against one defect at a time.
TEST_F(AppServerTest, BrokenGetFileAnswersAreMadeFromTheNormalOne) {
  struct Case {
    const char* Kind;
    // Returns the answer itself when it is not as expected, so the failed comparison with ""
    // prints it.
    std::string (*Check)(const std::string& AAnswer);  // empty when the answer is as expected
  };
  const Case Cases[] = {
      {"badpartsize",
       [](const std::string& A) -> std::string {
         pugi::xml_document Doc = ParseAnswer(A);
         pugi::xml_node R = Doc.document_element();
         // part_size is one too small while all 5000 bytes are present.
         bool Ok = R.attribute("part_size").as_int() == 4999 &&
                   Base64Decode(R.child("FILE").text().get()) == Bytes(5000, 1);
         return Ok ? "" : A;
       }},
      {"badfinished",
       [](const std::string& A) -> std::string {
         pugi::xml_document Doc = ParseAnswer(A);
         return std::string(Doc.document_element().attribute("finished").value()) == "maybe" ? "" : A;
       }},
      {"notxml", [](const std::string& A) -> std::string { return ParseAnswer(A).document_element() ? A : ""; }},
      {"empty", [](const std::string& A) -> std::string { return A.empty() ? "" : A; }},
      {"nofile",
       [](const std::string& A) -> std::string {
         pugi::xml_document Doc = ParseAnswer(A);
         pugi::xml_node R = Doc.document_element();
         // R must be tested as well, since an answer that does not parse has no FILE child either.
         // part_size still gives the 5000 bytes that are left out.
         return R && !R.child("FILE") && R.attribute("part_size").as_int() == 5000 ? "" : A;
       }},
  };
  for (const Case& C : Cases) {
    // The rules are set by flags at the start, so each kind needs a new server.
    FServer.Terminate();
    Start({"--fail", std::string("get_file=") + C.Kind + ",count=1"});
    int64_t Session = FClient->LoginNobody();
    EXPECT_EQ(C.Check(GetFile(Session, "\\a.bpl", 0)), "") << C.Kind;
    // The repeated request must give the intact file, since count=1 is used up.
    pugi::xml_document Normal = ParseAnswer(GetFile(Session, "\\a.bpl", 0));
    EXPECT_EQ(Base64Decode(Normal.document_element().child("FILE").text().get()), Bytes(5000, 1))
        << C.Kind << ": count=1 breaks only the first answer";
    EXPECT_STREQ(Normal.document_element().attribute("finished").value(), "1") << C.Kind;
  }
}

// A packed bomb is a valid packed answer (CRC-32 and length right) a thousand times
// smaller than what it unpacks to; the server logs the hostile answer.
TEST_F(AppServerTest, BombIsASmallPackedAnswerThatUnpacksHuge) {
  Start({"--fail", "get_file=bomb,mib=64"});
  int64_t Session = FClient->LoginNobody();
  // PostForm keeps the body packed; Process would unpack it without a limit before the test could
  // look at it.
  THttpAnswer Answer = FClient->PostForm(
      "job_process", Session,
      {{"task", SignTask("<CLIENTUPDATE action=\"get_file\" file_name=\"a.bpl\" offset=\"0\"/>")}});
  EXPECT_EQ(Answer.Status, 200);
  EXPECT_EQ(Answer.ContentType, "application/octet-stream");
  // 128 KiB against the 64 MiB inside is a ratio of at least 512 to 1.
  EXPECT_LT(Answer.Body.size(), 128u * 1024);
  std::string Limited = Answer.Body;
  // The limit of 32 MiB is half of what the body unpacks to. Each attempt gets its own copy,
  // because unpacking changes the text in place.
  EXPECT_THROW(DecompressIfMarked(Limited, 32 << 20), EZPayloadTooLarge);
  std::string Whole = Answer.Body;
  DecompressIfMarked(Whole);  // 64 MiB of zeros, trimmed away
  EXPECT_EQ(Whole, "");
  // Stopped before the log is read, so that all of its lines are written.
  EXPECT_EQ(FServer.Terminate(), 0);
  EXPECT_NE(ReadFile(FLog).find("action=CLIENTUPDATE.get_file session=" + std::to_string(Session)),
            std::string::npos);
  EXPECT_NE(ReadFile(FLog).find("result=hostile-bomb"), std::string::npos) << ReadFile(FLog);
}

// The server ends itself on the third get_file request, which lets a test show what a client does
// when the server dies in the middle of a download.
TEST_F(AppServerTest, ExitAfterEndsTheProcessOnTheNthRequestUnanswered) {
  Start({"--exit-after", "get_file=3"});
  int64_t Session = FClient->LoginNobody();
  EXPECT_EQ(AnswerKind(GetFile(Session, "big.bpl", 0)), "ok");
  EXPECT_EQ(AnswerKind(GetFile(Session, "big.bpl", 100000)), "ok");
  EXPECT_EQ(AnswerKind(FClient->Process(Session, "<CLIENTUPDATE action=\"get_resource_description\"/>")), "ok")
      << "other actions do not count";
  // Sent with PostForm, since no answer will come and Process would report the missing status 200
  // as a failure.
  THttpAnswer Third = FClient->PostForm(
      "job_process", Session,
      {{"task", SignTask("<CLIENTUPDATE action=\"get_file\" file_name=\"\\big.bpl\" max_size=\"100000\" "
                         "offset=\"200000\"/>")}});
  EXPECT_EQ(Third.Status, 0) << "no answer: " << Third.Body;
  // The process has already ended by itself, so SIGTERM changes nothing and Terminate collects its
  // exit code. 137 is a real exit code here; an end by a signal would give -1.
  EXPECT_EQ(FServer.Terminate(), 137);
  std::string Log = ReadFile(FLog);
  EXPECT_NE(Log.find("action=CLIENTUPDATE.get_file session=" + std::to_string(Session) +
                     " size="),
            std::string::npos)
      << Log;
  // The name is logged as the client wrote it, without a backslash here and with one in the third
  // request.
  EXPECT_NE(Log.find(" file=big.bpl offset=100000 result=ok\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find(" file=\\big.bpl offset=200000 result=exit\n"), std::string::npos) << Log;
  // "stopped" is written on an orderly end, so its absence shows that the process ended abruptly.
  EXPECT_EQ(Log.find("stopped"), std::string::npos) << "no clean stop: " << Log;
}

// A TASK runs its sub-tasks in order and answers with one child for each that was reached. The
// failing second one is the last, so the third leaves no trace in the answer.
TEST_F(AppServerTest, FailedSubTaskOfATaskCarriesItsErrorDocument) {
  Start({"--fail", "second=task"});
  int64_t Session = FClient->LoginNobody();
  std::string Answer = FClient->Process(
      Session, "<TASK><ECHO action=\"first\"/><ECHO action=\"second\"/><ECHO action=\"third\"/></TASK>");
  pugi::xml_document Doc = ParseAnswer(Answer);
  std::vector<std::string> Completed;
  for (pugi::xml_node Child : Doc.document_element().children()) Completed.push_back(Child.attribute("completed").value());
  EXPECT_EQ(Completed, (std::vector<std::string>{"true", "false"})) << Answer;
  // errStr holds the error document as text without the prefix, so "error:" is put in front for
  // ErrorCode to accept it.
  std::string ErrStr = Doc.document_element().last_child().child("errStr").text().get();
  EXPECT_EQ(ErrorCode("error:" + ErrStr), 200) << ErrStr;
  // Repeated with the ignore request, every sub-task completes.
  pugi::xml_document Again = ParseAnswer(FClient->Process(
      Session, "<TASK><ECHO action=\"second\"/><ECHO action=\"third\"/><ignore_exception id=\"200\"/></TASK>"));
  // Emptied before the second answer is collected. Two entries are expected there, so
  // ignore_exception itself must not appear as a completed sub-task.
  Completed.clear();
  for (pugi::xml_node Child : Again.document_element().children()) Completed.push_back(Child.attribute("completed").value());
  EXPECT_EQ(Completed, (std::vector<std::string>{"true", "true"}));
}

TEST_F(AppServerTest, LogsEachRequestAndStopsOnSigterm) {
  Start();
  int64_t Session = FClient->LoginNobody();
  GetFile(Session, "a.bpl", 0);
  // An orderly stop on SIGTERM gives exit code 0. Waiting for it also means the log is complete
  // when it is read.
  EXPECT_EQ(FServer.Terminate(), 0);
  std::string Log = ReadFile(FLog);
  EXPECT_NE(Log.find("method=job_process action=CLIENTUPDATE.get_file session=" + std::to_string(Session)),
            std::string::npos) << Log;
  EXPECT_NE(Log.find("result=ok"), std::string::npos) << Log;
  EXPECT_NE(Log.find("stopped"), std::string::npos) << Log;
  // FClient still holds the port of the ended server, so the connection fails and the default
  // answer comes back.
  EXPECT_EQ(FClient->PostForm("job_process", Session, {}).Status, 0) << "nothing listens any more";
}

}  // namespace

namespace {

// Covers the decoding of form bodies, including the malformed ones that a server must get through
// without an error.
TEST(AppServerRequestTest, FormBodiesAreDecodedFieldByField) {
  struct Case {
    const char* Body;
    const char* Name;
    const char* Value;
  };
  // "+" becomes a space and "%2B" a plus. A "%" without two hex digits stays as it is, a name
  // without "=" has an empty value, and of two equal names the last wins. Bytes such as %D0%AF are
  // joined into UTF-8 text.
  const Case Cases[] = {{"method=job%5Fstart&task=%3CA%20x%3D%22%D0%AF%22%2F%3E", "task", "<A x=\"Я\"/>"},
                        {"task=a+b%2Bc", "task", "a b+c"},
                        {"task=100%&x=1", "task", "100%"},
                        {"task=%zz%4", "task", "%zz%4"},
                        {"task&x=1", "task", ""},
                        {"task=1&task=2", "task", "2"},
                        {"a=%D0%AF%D1%8F&", "a", "Яя"}};
  for (const Case& C : Cases) {
    auto Fields = ParseFormBody(C.Body);
    EXPECT_EQ(Fields[C.Name], C.Value) << C.Body;
  }
}

// A raw body has no room for method and session, so they come from the headers; a form carries
// both itself.
TEST(AppServerRequestTest, RawBodiesTakeMethodAndSessionFromTheHeaders) {
  std::string Packed = "<ECHO/>";
  CompressBytes(Packed, GzipMarker);
  TProtocolRequest Raw = ParseProtocolRequest("application/octet-stream", "job_process", "1234", Packed);
  EXPECT_EQ(Raw.Method, "job_process");
  EXPECT_EQ(Raw.SessionID, 1234);
  // Packed remembers that the body came packed, while the task field already holds the unpacked
  // text.
  EXPECT_TRUE(Raw.Packed);
  EXPECT_EQ(Raw.Fields["task"], "<ECHO/>");
  // The header values differ from those in the body on purpose, to show which of the two is used.
  TProtocolRequest Form = ParseProtocolRequest("application/x-www-form-urlencoded;charset=utf-8", "job_fetch", "77",
                                               "method=job_get_status&sessionid=5&job_id=3");
  EXPECT_EQ(Form.Method, "job_get_status") << "headers do not count for a form";
  EXPECT_EQ(Form.SessionID, 5);
  // The session must be a number as a whole; "12x" is refused and not read as 12.
  EXPECT_THROW(ParseProtocolRequest("application/octet-stream", "job_process", "12x", "<A/>"), EBadRequest);
}

// Parses the flags without starting a server, so the values of each rule can be looked at
// directly.
TEST(AppServerHostileTest, HostileKindsAndTheirValuesAreReadFromTheFlags) {
  TTempDir Ref;
  bool Help = false;
  TAppServerOptions Options = ParseAppServerOptions(
      {Ref.Path(), "--fail", "get_file=slow,ms=250", "--fail",
       "compare_files=hugelength,length=5000000000", "--fail", "login=bomb,mib=8,count=1", "--fail",
       "a=silent", "--fail", "b=endless", "--fail", "c=redirectloop"},
      Help);
  EXPECT_EQ(Options.Faults["get_file"].Kind, TFaultKind::Slow);
  EXPECT_EQ(Options.Faults["get_file"].Ms, 250);
  EXPECT_EQ(Options.Faults["compare_files"].Kind, TFaultKind::HugeLength);
  // 5000000000 does not fit into 32 bits, whose largest value is 4294967295, so the length must be
  // kept in a wider type.
  EXPECT_EQ(Options.Faults["compare_files"].Length, 5000000000u);
  EXPECT_EQ(Options.Faults["login"].Kind, TFaultKind::Bomb);
  EXPECT_EQ(Options.Faults["login"].MiB, 8u);
  EXPECT_EQ(Options.Faults["login"].Count, 1);
  // These stand for silent, endless and redirectloop, kinds given here without values of their
  // own.
  for (const char* Action : {"a", "b", "c"})
    EXPECT_TRUE(TFaultInjector::IsHostile(Options.Faults[Action].Kind)) << Action;
  EXPECT_FALSE(TFaultInjector::IsHostile(TFaultKind::Http500));
  // A zero delay, a negative length and a size that is not a number are each refused when the
  // flags are read, before anything is served.
  for (const char* Bad : {"x=slow,ms=0", "x=hugelength,length=-1", "x=bomb,mib=abc"})
    EXPECT_THROW(ParseAppServerOptions({Ref.Path(), "--fail", Bad}, Help), EUsage) << Bad;
}

// Calls MakeHostileAnswer directly, with a request and a normal response built by hand. The new
// address is put together from the Host header and the request target, including its query.
TEST(AppServerHostileTest, RedirectLoopSendsTheClientBackToTheAddressItAsked) {
  THttpRequest Request;
  Request.Method = "POST";
  Request.Target = "/app?x=1";
  Request.Headers = {{"Host", "127.0.0.1:8080"}};
  THttpResponse Response;
  // Not empty, so that the check below shows the normal body was dropped.
  Response.Body = "<normal/>";
  TFaultRule Rule;
  Rule.Kind = TFaultKind::RedirectLoop;
  MakeHostileAnswer(Rule, Request, Response);
  EXPECT_EQ(Response.Status, 302);
  EXPECT_EQ(Response.Location, "http://127.0.0.1:8080/app?x=1");
  EXPECT_EQ(Response.Body, "");
  EXPECT_EQ(Response.Delivery, THttpDelivery::Whole);
  // The line breaks on both sides make sure that Location is a complete header line with nothing
  // before or after the address.
  EXPECT_NE(ResponseHead(Response, false).find("\r\nLocation: http://127.0.0.1:8080/app?x=1\r\n"),
            std::string::npos);
}

}  // namespace
