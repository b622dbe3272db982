/*
 * Server tasks run here against a scripted connection, from the building of the task element to
 * the result, the error or the repetition that follows. Answers are queued before the task starts;
 * one that says "job started" leads on to status requests and a fetch, while any other used here
 * is the result itself. For background jobs a gate holds the first status request, so the test
 * decides when the job may go on. Results and window events of such jobs arrive while the main
 * thread handles its events, either in PumpUntil or inside the modal window.
 */
#include <gtest/gtest.h>

#include <future>

#include "ServerTestSupport.h"
#include "common/NXMLUtils.h"
#include "jobs/NServerExec.h"
#include "jobs/NServerHandlers.h"
#include "jobs/NServerResult.h"
#include "ui/Application.h"

namespace {

// A test that holds the first status must also open the gate, or the waiting request never ends.
// The gate opens once per test, because a second set_value on the same promise throws.
class NServerTaskTest : public TServerTest {
 protected:
  INServerTaskPtr NewTask() { return GetNServerTaskIntf(Server, ProcTypeElement, "clientupdate", "compare_files"); }

  // A background job whose first status request waits until the test opens the gate.
  void ScriptBackgroundJob(int AJobID, const char* AResult) {
    // The hold has to be in place before the task is started, otherwise the first status request
    // could pass before the test has looked at anything.
    HoldFirstStatus();
    Connection->AnswerJob("job started: " + std::to_string(AJobID));
    // The script is one full run: 1 of 3 units done, then 3 of 3, which ends the polling, then the
    // fetch of the result.
    Connection->AnswerStatus(StatusText(1, 3, "Сравнение файлов"));
    Connection->AnswerStatus(StatusText(3, 3, "Готово"));
    Connection->AnswerFetch(AResult);
  }
  void OpenGate() { FOpen.set_value(); }
  void HoldFirstStatus() {
    Connection->OnRequest = [this](const std::string& AEvent) {
      // The exchange lets exactly one status request wait; later ones find the flag set and go
      // straight through. It is atomic because requests run outside the test's thread, which goes
      // on while one is held.
      if (AEvent.rfind("status", 0) == 0 && !FHeld.exchange(true)) FGate.wait();
    };
  }

  // The modal window answers at once; the job, held at its first status, then ends.
  void CheckModalAnswer(int AAnswer, bool ACancels) {
    ScriptBackgroundJob(9, "<DONE/>");
    Interaction->StatusAnswers.push_back(AAnswer);
    INServerJobPtr Job;
    std::string Seen;
    // Seen and Job are locals that the call works with after it has returned, so the function must
    // not leave before the result arrives; the wait below sees to that.
    NewTask()->ExecWithData(false, DefaultTaskFlags, Job,
                            [&](const std::string& AData, const INServerErrorPtr&) { Seen = AData; });
    // Checked while the job is still held, so a cancel request counted here came from the window's
    // answer and not from the job's end. Even a cancelled job delivers its scripted result
    // afterwards.
    EXPECT_EQ(Trace->Matching("cancel").size(), ACancels ? 1u : 0u);
    OpenGate();
    ASSERT_TRUE(PumpUntil([&] { return !Seen.empty(); }));
    EXPECT_EQ(Seen, "<DONE/>");
    // Released when the modal window closed: the job's end does not touch it again.
    EXPECT_EQ(FormEvents(), (std::vector<std::string>{"showmodal"}));
    EXPECT_EQ(Interaction->StatusFormFlags, (std::vector<int>{sfCancelButton | sfHideButton}));
  }
  std::vector<std::string> FormEvents(size_t AIndex = 0) { return Interaction->StatusForms.at(AIndex)->Events; }

 private:
  std::promise<void> FOpen;
  // Initialised from FOpen, so it must stay declared after it.
  std::shared_future<void> FGate = FOpen.get_future().share();
  std::atomic<bool> FHeld{false};
};

TEST(GetNServerTaskIntf, TaskElements) {
  TNServer Server;
  struct Case {
    int ProcType;
    const char* Name;
    const char* Action;
    const char* Expected;
  };
  const Case Cases[] = {
      {ProcTypeElement, "clientupdate", "get_resource_description",
       "<CLIENTUPDATE action=\"get_resource_description\"/>"},
      {ProcTypeReference, "X", "", "<REFERENCE ref_name=\"X\"/>"},
      {ProcTypeReference, "Banks", "open", "<REFERENCE ref_name=\"Banks\" action=\"open\"/>"},
  };
  // An element task takes its name in upper case as the tag, while a reference keeps the name
  // unchanged in ref_name. An empty action writes no attribute.
  for (const Case& C : Cases) EXPECT_EQ(GetNServerTaskIntf(Server, C.ProcType, C.Name, C.Action)->GetXML(), C.Expected);
  try {
    GetNServerTaskIntf(Server, 3, "X", "");
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "GetNServerTaskIntf: Invalid ProcType!");
  }
  INServerTaskPtr Task = GetNServerTaskIntf(Server, ProcTypeElement, "t", "");
  EXPECT_TRUE(Task->GetAttribute("missing").IsNull());
  Task->SetAttribute("N", 5);
  // Setting an attribute again replaces its value, so N appears once, as 6, in the text below.
  Task->SetAttribute("N", "6");
  EXPECT_EQ(Task->GetAttribute("N"), Variant("6"));
  // The value goes into a CDATA section, so "<" needs no escaping, and the child is found again by
  // its name in lower case.
  Task->SetChildValue("DATA", "a<b");
  EXPECT_EQ(Task->GetChildValue("data"), Variant("a<b"));
  EXPECT_EQ(Task->GetXML(), "<T N=\"6\"><DATA><![CDATA[a<b]]></DATA></T>");
  EXPECT_EQ(&Task->GetServer(), &Server);
}

TEST_F(NServerTaskTest, ImmediateAnswerShowsNoStatusWindow) {
  Connection->AnswerJob("<RESULT a=\"1\"/>");
  EXPECT_EQ(NewTask()->ExecuteData(), "<RESULT a=\"1\"/>");
  Connection->AnswerJob("<RESULT a=\"2\"/>");
  EXPECT_STREQ(NewTask()->ExecuteXML().Node.attribute("a").value(), "2");
  Connection->AnswerJob("<RESULT a=\"3\"/>");
  // Even the asynchronous form with the default flags opens no window when the answer is already
  // the result.
  EXPECT_EQ(NewTask()->ExecData(false, DefaultTaskFlags), "<RESULT a=\"3\"/>");
  EXPECT_TRUE(Interaction->StatusForms.empty());
}

TEST_F(NServerTaskTest, CancelOfTheModalWindowCancelsTheJob) { CheckModalAnswer(mrCancel, true); }

TEST_F(NServerTaskTest, HideOfTheModalWindowLetsTheJobFinishWithoutIt) { CheckModalAnswer(mrOk, false); }

TEST_F(NServerTaskTest, ModalStatusWindowFollowsTheJobUntilItsEnd) {
  ScriptBackgroundJob(9, "<DONE/>");
  INServerJobPtr Job;
  std::string Seen;
  // The modal window handles the main thread's events: the gate opens from there.
  Application().Post([this] { OpenGate(); });
  NewTask()->ExecWithData(false, DefaultTaskFlags, Job,
                          [&](const std::string& AData, const INServerErrorPtr&) { Seen = AData; });
  EXPECT_EQ(Seen, "<DONE/>");  // Exec returned when the job's end closed the window
  EXPECT_EQ(FormEvents(),
            (std::vector<std::string>{"showmodal", "info Сравнение файлов", "progress 1", "max 3", "position 1",
                                      "info Готово", "progress 1", "max 3", "position 3", "hide", "close"}));
}

TEST_F(NServerTaskTest, StatusWindowWithoutModalStateAndARepetition) {
  HoldFirstStatus();
  // Two complete runs are scripted, one for the first execution and one for the repetition. Only
  // the very first status is held.
  for (const char* Result : {"<FIRST/>", "<SECOND/>"}) {
    Connection->AnswerJob("job started: 4");
    Connection->AnswerStatus(StatusText(1, 1));
    Connection->AnswerFetch(Result);
  }
  INServerJobPtr Job;
  std::vector<std::string> Seen;
  // Without the modal flag Exec returns while the job is still held, which is why the gate can be
  // opened on the line after it.
  uint8_t Flags = tfStatusWindow | tfHideButton;
  auto Proc = [&](const INServerJobPtr& AJob, const INServerErrorPtr&, bool& ARedo) {
    Seen.push_back(AJob->GetResultData());
    // Asks for a repetition after the first result only; a third run would find no scripted
    // answer.
    ARedo = Seen.size() == 1;
  };
  NewTask()->Exec(false, Flags, Job, Proc);
  OpenGate();
  ASSERT_TRUE(PumpUntil([&] { return Seen.size() == 2; }));
  EXPECT_EQ(Interaction->StatusFormFlags, (std::vector<int>{sfHideButton}));
  // Shown, hidden while the first result is handled, shown again for the repetition,
  // then closed. A status of one unit of work shows the animation, not a position.
  std::vector<std::string> Events = FormEvents();
  // What the status updates write is dropped, leaving just the showing, hiding and closing of the
  // window.
  std::erase_if(Events, [](const std::string& E) { return E.rfind("info", 0) == 0 || E == "progress 0"; });
  EXPECT_EQ(Events, (std::vector<std::string>{"show", "hide", "show", "hide", "close"}));
}

TEST_F(NServerTaskTest, ServerErrorsAreRaisedUnlessAHandlerDealsWithThem) {
  const std::string Failure = "error:<ERROR code=\"5\"><MESSAGE><![CDATA[Сбой]]></MESSAGE></ERROR>";
  Connection->AnswerJob(Failure);
  try {
    NewTask()->ExecuteData();
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Msg(), "Сбой");
    EXPECT_EQ(E.Code(), 5);
  }
  // The handler is chosen by the error's code, 5. Marking the error as handled does not produce a
  // result, so the caller is still stopped, but by EAbort instead of the ENError.
  TNServerErrorHandlers::RegisterHandler(
      5, [](const INServerJobPtr&, const INServerErrorPtr& AError, bool&) { AError->SetHandled(true); });
  Connection->AnswerJob(Failure);
  EXPECT_THROW(NewTask()->ExecuteData(), EAbort);
}

TEST_F(NServerTaskTest, TaskResultProcedureSeesTheErrorFirst) {
  Connection->AnswerJob("NERIM-0005 занято");
  Connection->AnswerJob("<OK/>");
  int HandlerCalls = 0;
  TNServerErrorHandlers::SetDefaultHandler(
      [&](const INServerJobPtr&, const INServerErrorPtr&, bool&) { ++HandlerCalls; });
  INServerJobPtr Job;
  std::vector<int> Codes;
  NewTask()->Exec(
      true,
      [&](const INServerJobPtr&, const INServerErrorPtr& AError, bool& ARedo) {
        Codes.push_back(AError ? AError->GetCode() : 0);
        // The first answer carries code 5 and asks for a repetition; the second has no error, is
        // recorded as 0 and ends the run. The default handler counts its calls to show that it was
        // passed over.
        ARedo = AError != nullptr;  // a repetition asked for here reaches no handler
      },
      Job);
  EXPECT_EQ(Codes, (std::vector<int>{5, 0}));
  EXPECT_EQ(HandlerCalls, 0);
}

TEST_F(NServerTaskTest, JobResultFormRunsWithoutTheErrorCheck) {
  Connection->AnswerJob("error:<ERROR code=\"5\"/>");
  INServerJobPtr Job;
  std::string Seen;
  NewTask()->ExecJob(true, DefaultTaskFlags, Job,
                     [&](const INServerJobPtr& AJob, bool&) { Seen = AJob->GetResultData(); });
  // The procedure receives the answer as sent, with its "error:" prefix, and nothing is raised.
  EXPECT_EQ(Seen, "error:<ERROR code=\"5\"/>");
}

TEST_F(NServerTaskTest, FailedSubtaskLosesTheCompletedOnesAndRaisesItsError) {
  // Results belong to the sub-tasks by position: A and B are completed and C failed, with its
  // error document as text inside errStr.
  Connection->AnswerJob(
      "<RESULT><r completed=\"true\"/><r completed=\"true\"/><r completed=\"false\"><errStr><![CDATA[<ERROR code=\"3\">"
      "<MESSAGE>x</MESSAGE></ERROR>]]></errStr></r></RESULT>");
  INServerTaskPtr Task = GetNServerTaskIntf(Server, LoadXMLRoot("<TASK><A/><B/><C/></TASK>"));
  try {
    Task->ExecuteData();
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), 3);
  }
  // A and B have been removed from the task's own document, so running the same task again would
  // send only C.
  pugi::xml_node Left = FirstChildElement(Task->GetDoc().Node);
  EXPECT_STREQ(Left.name(), "C");
  EXPECT_FALSE(Left.next_sibling());
}

TEST_F(NServerTaskTest, IgnorableErrorGoesToTheHandlersBeforeAnythingIsRaised) {
  RegisterResultHandlers();
  Connection->AnswerJob("error:<ERROR code=\"40\"><MESSAGE><![CDATA[Дубль]]></MESSAGE><IGNORE_PARAMS/></ERROR>");
  Connection->AnswerJob("<OK/>");
  // Yes to the error list makes the task run again, so this answer and both job answers must be
  // queued before Execute.
  Interaction->ErrorListAnswers.push_back(mrYes);
  std::string Result;
  NewTask()->Execute(Result);
  EXPECT_EQ(Result, "<OK/>");
  ASSERT_EQ(Interaction->ErrorLists.size(), 1u);
  EXPECT_EQ(Interaction->ErrorLists[0].at(0).Message, "Дубль");
  // The second job sent is the repetition. Its IGNORE_PARAMS was empty, so the error's own code 40
  // is what the task now carries.
  EXPECT_NE(Connection->SentJobs().at(1).find("<ignore_exception id=\"40\"/>"), std::string::npos);
}

}  // namespace
