/*
 * Drives server requests through a scripted connection to check what the registered result
 * handlers do with the answers. Each test queues server answers and user replies first, then runs
 * a task or a text function, and finally reads back the jobs sent and the dialogs recorded. An
 * error answer can end in a repeated request, a silent abort or a raised error, and the number of
 * jobs sent tells the first two apart. Process-wide state such as the log folder, the application,
 * the restore procedure and the default server is put back or replaced inside the test that
 * changes it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ServerTestSupport.h"
#include "TestSupport.h"
#include "common/NXMLUtils.h"
#include "common/RunLog.h"
#include "jobs/NServerExec.h"
#include "jobs/NServerHandlers.h"
#include "jobs/NServerResult.h"
#include "platform/Charset.h"
#include "server/NServerDefaultTasks.h"
#include "ui/Application.h"

namespace {

// The error's own code, 40, differs from the codes 10 and 20 of its ignore parameters, so the
// tests can see that a repetition names the parameters and not the error.
const char* IgnorableError =
    "error:<ERROR code=\"40\"><MESSAGE><![CDATA[Документ уже проведён]]></MESSAGE>"
    "<IGNORE_PARAMS><IGNORE_PARAMS CODE=\"10\" PARAM=\"a\"/><IGNORE_PARAMS CODE=\"20\" PARAM=\"b\"/></IGNORE_PARAMS>"
    "</ERROR>";

// The run log goes to the folder while the guard lives.
class TLogFolderGuard {
 public:
  // The old folder is saved in the initialiser list, before the body overwrites the global.
  // Copying is deleted because each copy would restore the folder again on its own destruction.
  explicit TLogFolderGuard(const std::string& AFolder) : FSaved(LogFolder) { LogFolder = AFolder; }
  ~TLogFolderGuard() { LogFolder = FSaved; }
  TLogFolderGuard(const TLogFolderGuard&) = delete;
  TLogFolderGuard& operator=(const TLogFolderGuard&) = delete;

 private:
  std::string FSaved;
};

class NServerHandlersTest : public TServerTest {
 protected:
  void SetUp() override {
    TServerTest::SetUp();
    // The tests below rely on these handlers to turn an error answer into a question, a restored
    // session or an abort.
    RegisterResultHandlers();
  }
  INServerTaskPtr NewTask() { return GetNServerTaskIntf(Server, ProcTypeElement, "DOCUMENT", "post"); }
  // Both answers must be queued before Open, which takes them in order: first the check for an
  // existing session, then the new session's number. Job answers queued earlier and not yet taken
  // would be consumed in their place.
  void OpenSession() {
    Connection->AnswerJob("<R session_already_exists=\"0\"/>");
    Connection->AnswerJob("<R SESSION_ID=\"42\"/>");
    Server.Open("ivan", "", 0, 0);
  }
  // Joins the raw text of all child elements of the task's root, whatever their names, so an
  // unexpected extra child also makes the comparison fail.
  std::string IgnoreElements(const std::string& ATask) {
    std::string Elements;
    TXMLRoot Root = LoadXMLRoot(ATask);
    for (pugi::xml_node Child : ChildElements(Root.Node)) {
      std::ostringstream Out;
      Child.print(Out, "", pugi::format_raw);
      Elements += Out.str();
    }
    return Elements;
  }
};

TEST_F(NServerHandlersTest, IgnorableErrorAnswers) {
  struct Case {
    int Answer;
    const char* Repeated;  // the ignore elements of the repetition, or nullptr when none
  };
  // The "yes to all" answer drops the params, so the codes are ignored whatever their parameter.
  // Plain "yes" ignores just the pairs 10/a and 20/b.
  const Case Cases[] = {
      {mrYesToAll, "<ignore_exception id=\"10\"/><ignore_exception id=\"20\"/>"},
      {mrYes, "<ignore_exception id=\"10\" param=\"a\"/><ignore_exception id=\"20\" param=\"b\"/>"},
      {mrCancel, nullptr},
  };
  for (const Case& C : Cases) {
    // The connection keeps the jobs of earlier cases, so each case counts from here: two more jobs
    // mean the request was repeated, one more means it was not.
    size_t Sent = Connection->SentJobs().size();
    Connection->AnswerJob(IgnorableError);
    if (C.Repeated) Connection->AnswerJob("<OK/>");
    Interaction->ErrorListAnswers.push_back(C.Answer);
    if (C.Repeated) {
      EXPECT_EQ(NewTask()->ExecuteData(), "<OK/>");
      ASSERT_EQ(Connection->SentJobs().size(), Sent + 2);
      EXPECT_EQ(IgnoreElements(Connection->SentJobs().back()), C.Repeated);
    } else {
      // Handled: the job ends with the silent abort, not with a second message.
      EXPECT_THROW(NewTask()->ExecuteData(), EAbort);
      EXPECT_EQ(Connection->SentJobs().size(), Sent + 1);
    }
    const TNErrorDlgData& Shown = Interaction->ErrorLists.back().at(0);
    EXPECT_EQ(Shown.Message, "Документ уже проведён");
    EXPECT_TRUE(Shown.CanIgnore);
    EXPECT_TRUE(Shown.CanIgnoreAll);
    EXPECT_NE(Shown.ResponseData.find("<IGNORE_PARAMS"), std::string::npos);
  }
  EXPECT_EQ(Interaction->ErrorLists.size(), 3u);
  EXPECT_TRUE(Interaction->Shown.empty());
}

TEST_F(NServerHandlersTest, ErrorThatCannotBeIgnoredIsRaisedWithoutAQuestion) {
  // There is no IGNORE_PARAMS element, which is what makes an error ignorable, so the user is not
  // asked.
  Connection->AnswerJob("error:<ERROR code=\"41\"><MESSAGE><![CDATA[Нет прав]]></MESSAGE></ERROR>");
  EXPECT_THROW(NewTask()->ExecuteData(), ENError);
  EXPECT_TRUE(Interaction->ErrorLists.empty());
}

TEST_F(NServerHandlersTest, LostSessionEndsTheProgramUnlessItCanBeRestored) {
  // The number after the prefix is read as code 8. With no restore procedure set, the handler
  // terminates the application and aborts.
  Connection->AnswerJob("NERIM-0008 сессия не найдена");
  EXPECT_THROW(NewTask()->ExecuteData(), EAbort);
  EXPECT_TRUE(Application().Terminated());
  InstallApplication(nullptr);  // a fresh application for the rest of the test

  bool Asked = false;
  // The assignment both records the call and returns true, which reports the session as restored.
  // The request is then sent again and takes the second answer.
  SessionRestoreProc() = [&Asked] { return Asked = true; };
  Connection->AnswerJob("NERIM-0008 сессия не найдена");
  Connection->AnswerJob("<OK/>");
  EXPECT_EQ(NewTask()->ExecuteData(), "<OK/>");
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(Application().Terminated());
  // The procedure is global and refers to the local Asked, so it has to be cleared before the test
  // ends.
  SessionRestoreProc() = nullptr;

  // While another question holds the interactive lock the error stays unhandled.
  Server.DisableInteractive();
  Connection->AnswerJob("NERIM-0008 сессия не найдена");
  try {
    NewTask()->ExecuteData();
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), 8);
  }
  Server.EnableInteractive();
  // Acquiring succeeds only if the unhandled error left no lock behind; the next line gives the
  // lock back.
  EXPECT_TRUE(Server.AcquireInteractive());
  Server.EnableInteractive();
}

TEST_F(NServerHandlersTest, LostConnectionOfAnActiveSessionAsksWhetherToTryAgain) {
  // Without a session there is nothing to restore: the error is raised.
  Connection->FailJob(ENError("Сервер недоступен", "", "", E_ABORT));
  try {
    NewTask()->ExecuteData();
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_TRUE(E.IsServerConnectionInvalid());
  }
  EXPECT_TRUE(Interaction->Shown.empty());

  OpenSession();
  TTempDir Dir;
  // Declared after the temporary folder and so destroyed before it: the log folder is restored
  // while the directory object still lives.
  TLogFolderGuard LogGuard(Dir.Path() + "/");
  struct Case {
    int Answer;
    bool Repeats;
  };
  for (const Case& C : {Case{IDYES, true}, Case{IDNO, false}}) {
    // Clearing lets index 0 below mean the message of this case.
    Interaction->Shown.clear();
    Interaction->Answers.push_back(C.Answer);
    // The question keeps the part before the double line break and replaces the detail after it;
    // the log line keeps both parts.
    Connection->FailJob(
        ENError("Нет соединения с сервером приложений.\r\rСервер не отвечает 60 с: http://srv/", "",
                "", E_ABORT));
    if (C.Repeats) {
      Connection->AnswerJob("<OK/>");
      EXPECT_EQ(NewTask()->ExecuteData(), "<OK/>");
    } else {
      EXPECT_THROW(NewTask()->ExecuteData(), EAbort);
    }
    ASSERT_EQ(Interaction->Shown.size(), 1u);
    EXPECT_EQ(Interaction->Shown[0].Text, "Нет соединения с сервером приложений.\r\rПопробовать восстановить?");
    EXPECT_EQ(Interaction->Shown[0].Flags, 0x24u);  // Yes and No, question icon
  }
  // What failed is in the run log, one line each time, and so is the question with
  // its answer.
  const std::string Failed = "Нет соединения с сервером приложений. Сервер не отвечает 60 с: http://srv/";
  const std::string Asked =
      "Сообщение (вопрос): Нет соединения с сервером приложений. Попробовать восстановить? — ответ: ";
  // The run log is written in the system's ANSI code page.
  EXPECT_EQ(LogLines(CharsetToUtf8(ReadFile(Dir / LogFileName()), LocaleCharset())),
            (std::vector<std::string>{Failed, Asked + "Да", Failed, Asked + "Нет"}));
  // The question gave the lock back.
  EXPECT_TRUE(Server.AcquireInteractive());
  Server.EnableInteractive();
}

TEST_F(NServerHandlersTest, WarningsAndHintsAreShownOnceAndRemoved) {
  // The warning A occurs twice in separate groups, one of them named in lower case, to cover
  // duplicates and letter case together.
  const std::string Result =
      "<TASK><A><WARNINGS><W>A</W><W>B</W></WARNINGS><DATA/></A><B><warnings><W>A</W></warnings>"
      "<HINTS><H>Подсказка</H></HINTS></B></TASK>";
  std::string Clean = ProcessResultNotesText(Result);
  // The note groups disappear at any depth, while an element left empty by that, such as B, stays.
  EXPECT_EQ(Clean, "<TASK><A><DATA/></A><B/></TASK>");
  ASSERT_EQ(Interaction->Dialogs.size(), 2u);
  EXPECT_EQ(Interaction->Dialogs[0].Type, TMsgDlgType::mtWarning);
  // Several notes are numbered and the repeated A is dropped. A single note, as in the hint below,
  // gets no number.
  EXPECT_EQ(Interaction->Dialogs[0].Message, "1. A\r\n2. B\r\n");
  EXPECT_EQ(Interaction->Dialogs[0].Buttons, static_cast<TMsgDlgButtons>(mbOK));
  EXPECT_EQ(Interaction->Dialogs[1].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(Interaction->Dialogs[1].Message, "Подсказка\r\n");

  Interaction->Dialogs.clear();
  TXMLRoot Single = ProcessResultNotes("<RESULT><WARNINGS><W>Один</W></WARNINGS></RESULT>");
  EXPECT_FALSE(FirstChildElement(Single.Node));
  ASSERT_EQ(Interaction->Dialogs.size(), 1u);
  EXPECT_EQ(Interaction->Dialogs[0].Message, "Один\r\n");

  Interaction->Dialogs.clear();
  // Empty text yields an empty root instead of a parse error, and a result without notes comes
  // back unchanged.
  EXPECT_FALSE(ProcessResultNotes("").Node);
  EXPECT_EQ(ProcessResultNotesText("<RESULT a=\"1\"/>"), "<RESULT a=\"1\"/>");
  EXPECT_TRUE(Interaction->Dialogs.empty());
  try {
    ProcessResultNotes("not xml");
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message().rfind("Error loading XML", 0), 0u);
  }
}

TEST_F(NServerHandlersTest, NotesNestedDeeplyAreShownWithoutExhaustingTheStack) {
  // A note's text was gathered by recursion: a server's answer nesting a million
  // elements in it overflowed the stack.
  const size_t Depth = 1000000;
  std::string Open, Close;
  for (size_t I = 0; I < Depth; ++I) Open += "<a>", Close += "</a>";
  // The three pieces lie in the innermost element, in a CDATA section and in plain text after it.
  // The expected "xyz" therefore also checks document order across levels.
  std::string Clean = ProcessResultNotesText("<RESULT><WARNINGS><W>" + Open + "x" + Close + "<![CDATA[y]]>z</W></WARNINGS></RESULT>");
  EXPECT_EQ(Clean, "<RESULT/>");
  ASSERT_EQ(Interaction->Dialogs.size(), 1u);
  EXPECT_EQ(Interaction->Dialogs[0].Message, "xyz\r\n");
}

TEST_F(NServerHandlersTest, RequestTextRunsThroughTheProcessWideSession) {
  DefaultServer().Init(Connection);
  Connection->AnswerJob("<RESULT/>");
  EXPECT_EQ(ExecRequestText("<?xml version=\"1.0\"?><CLIENTUPDATE action=\"get_file\"/>"), "<RESULT/>");
  TXMLRoot Sent = LoadXMLRoot(Connection->SentJobs().at(0));
  EXPECT_STREQ(Sent.Node.name(), "CLIENTUPDATE");
  // A background job would have been given a timeout; its absence shows that the request ran as a
  // waiting one.
  EXPECT_FALSE(Sent.Node.attribute("timeout"));
  // The default server outlives the test, so it is closed here.
  DefaultServer().Done();
}

}  // namespace
