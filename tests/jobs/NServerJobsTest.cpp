/*
 * Runs server jobs against a scripted connection and checks which thread does what, in which
 * order, and how failures reach the caller. A job is sent, then either answered at once or given a
 * number, polled by status until done and fetched; the result procedure receives the outcome and
 * may ask for a repetition. Waiting jobs finish inside Exec, while background ones need the main
 * thread to pump messages before their status and completion calls run. The trace records requests
 * and pauses as text, and a gate can hold the pool thread at its first poll so that a test can act
 * on a running job.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ServerTestSupport.h"
#include "common/NXMLUtils.h"
#include "common/TrustCode.h"
#include "jobs/NServerJobs.h"
#include "ui/Application.h"

namespace {

// Builds a new document on each call, so jobs do not share a task. An empty action leaves the
// attribute out altogether.
TXMLRoot Task(const char* AName = "CLIENTUPDATE", const char* AAction = "compare_files") {
  TXMLRoot Doc = NewXMLRoot(AName);
  if (*AAction) Doc.Node.append_attribute("action") = AAction;
  return Doc;
}

// Holds the pool thread at its first status request until the test opens it.
class TGate {
 public:
  // Blocks until Open is called; afterwards it returns at once, however often it is called.
  void Wait() { FOpened.wait(); }
  // May be called once per gate: a second set_value on the same promise throws.
  void Open() { FOpen.set_value(); }

 private:
  std::promise<void> FOpen;
  // Initialised from FOpen, so it has to stay declared after it.
  std::shared_future<void> FOpened = FOpen.get_future().share();
};

class NServerJobTest : public TServerTest {
 protected:
  // Makes the pool thread wait at its first status request for the gate.
  void HoldFirstStatus() {
    // exchange returns the previous value, so just the first status request waits and later ones
    // pass. This has to be installed before Exec, or the first poll could slip through.
    Connection->OnRequest = [this](const std::string& AEvent) {
      if (AEvent.rfind("status", 0) == 0 && !FHeld.exchange(true)) Gate.Wait();
    };
  }

  // A test that holds the first status must open the gate, otherwise the pool thread stays blocked
  // in the request.
  TGate Gate;
  const std::thread::id MainThread = std::this_thread::get_id();

 private:
  // Atomic because the hook runs on whichever thread makes the request.
  std::atomic<bool> FHeld{false};
};

TEST_F(NServerJobTest, ImmediateAnswerGivesOneResultCallOnTheCallingThread) {
  // An immediate answer leaves nothing to poll, so waiting and background runs must behave alike.
  for (bool Wait : {true, false}) {
    Connection->AnswerJob("<RESULT ok=\"1\"/>");
    INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
    int Calls = 0;
    std::thread::id CalledOn;
    std::string Seen;
    Job->Exec(Wait, [&](const INServerJobPtr& AJob, bool&) {
      ++Calls;
      CalledOn = std::this_thread::get_id();
      Seen = AJob->GetResultData();
    });
    EXPECT_EQ(Calls, 1) << Wait;
    EXPECT_EQ(CalledOn, MainThread);
    EXPECT_EQ(Seen, "<RESULT ok=\"1\"/>");
    EXPECT_FALSE(Job->IsRunning());
    // The value -1 means that no server job is running; it is also the number after completion.
    EXPECT_EQ(Job->GetJobID(), -1);
    // Delivers whatever may still be queued for the main thread; a second completion would raise
    // the count to 2.
    Application().ProcessMessages();
    EXPECT_EQ(Calls, 1) << "a completion step called the result procedure again";
  }
  EXPECT_TRUE(Trace->Matching("status").empty());
}

TEST_F(NServerJobTest, StartedJobIsPolledWithGrowingPausesAndFetchedWhenDone) {
  Connection->AnswerJob("job started: 17");
  // Nine unfinished answers, 0 of 10 to 8 of 10, each lead to one pause. The tenth, 10 of 10, ends
  // the polling.
  for (int Done = 0; Done < 9; ++Done) Connection->AnswerStatus(StatusText(Done, 10));
  Connection->AnswerStatus(StatusText(10, 10));
  Connection->AnswerFetch("<RESULT/>");
  INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
  int Calls = 0;
  std::string Seen;
  Job->Exec(false, [&](const INServerJobPtr& AJob, bool&) {
    ++Calls;
    Seen = AJob->GetResultData();
  });
  // The completion is delivered through the main thread's messages, so the test has to pump them
  // instead of merely sleeping.
  ASSERT_TRUE(PumpUntil([&] { return Calls > 0; }));

  std::vector<std::string> Expected{"job " + Connection->SentJobs().at(0)};
  // After the first step from 100 to 500 the pause doubles up to 16000. The next doubling would
  // give 32000 and is capped at 30000.
  const char* Pauses[] = {"100", "500", "1000", "2000", "4000", "8000", "16000", "30000", "30000"};
  for (const char* Pause : Pauses) {
    Expected.push_back("status 17");
    Expected.push_back(std::string("pause ") + Pause);
  }
  Expected.push_back("status 17");
  Expected.push_back("fetch 17");
  // Comparing the whole trace also proves the order: the pause follows an unfinished status, and
  // the fetch comes straight after the finished one.
  EXPECT_EQ(Trace->Events(), Expected);
  EXPECT_EQ(Seen, "<RESULT/>");
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(Job->IsRunning());
}

TEST_F(NServerJobTest, TakenResultLeavesTheJobEmpty) {
  Connection->AnswerJob("<RESULT ok=\"1\"/>");
  INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
  // The marker "unset" makes sure that an empty Left was really read from the job and not just
  // never assigned.
  std::string Taken, Left = "unset";
  Job->Exec(true, [&](const INServerJobPtr& AJob, bool&) {
    Taken = AJob->TakeResultData();
    Left = AJob->GetResultData();
  });
  EXPECT_EQ(Taken, "<RESULT ok=\"1\"/>");
  EXPECT_EQ(Left, "");
  // A result taken out can be put back, after which it reads as before.
  Job->SetResultData(std::move(Taken));
  EXPECT_EQ(Job->GetResultData(), "<RESULT ok=\"1\"/>");
}

TEST_F(NServerJobTest, StatusOfZeroOfZeroIsDone) {
  // There is no space before the number here, unlike in the other tests; both forms are accepted.
  Connection->AnswerJob("job started:3");
  // Done equals total, 0 and 0, so the job counts as finished at the first poll and no pause
  // follows.
  Connection->AnswerStatus(StatusText(0, 0));
  Connection->AnswerFetch("<R/>");
  INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
  std::string Seen;
  Job->Exec(true, [&](const INServerJobPtr& AJob, bool&) { Seen = AJob->GetResultData(); });
  EXPECT_EQ(Seen, "<R/>");
  EXPECT_EQ(Trace->Matching("status").size(), 1u);
  EXPECT_TRUE(Trace->Matching("pause").empty());
}

TEST_F(NServerJobTest, FailuresBecomeTheResultText) {
  struct Case {
    const char* Name;
    std::function<void(TScriptedConnection&)> Script;
    bool IsDocument;      // "exception:" and an ERROR document
    const char* Code;     // its "code", or nullptr for none
    const char* Message;  // its MESSAGE, or the whole text when not a document
  };
  // An ENError brings its code into the document, E_ABORT as the signed number -2147467260,
  // whereas a plain exception brings none. Text that already starts with the server's error prefix
  // is passed on unwrapped. In the last case the number is everything after the colon, so the
  // message quotes the leading space as well.
  const Case Cases[] = {
      {"lost connection while polling",
       [](TScriptedConnection& C) {
         C.AnswerJob("job started: 17");
         C.FailStatus(ENError("Сервер недоступен", "Нет соединения", "", E_ABORT));
       },
       true, "-2147467260", "Сервер недоступен"},
      {"plain failure of the fetch",
       [](TScriptedConnection& C) {
         C.AnswerJob("job started: 2");
         C.AnswerStatus(StatusText(1, 1));
         C.FailFetch(Exception("fetch broke"));
       },
       true, nullptr, "fetch broke"},
      {"server error text while polling",
       [](TScriptedConnection& C) {
         C.AnswerJob("job started: 2");
         C.FailStatus(Exception("NERIM-1234 сбой сервера"));
       },
       false, nullptr, "NERIM-1234 сбой сервера"},
      {"failure of the start", [](TScriptedConnection& C) { C.FailJob(ENError("refused", "", "", 12)); }, true, "12",
       "refused"},
      {"job number that is not an integer", [](TScriptedConnection& C) { C.AnswerJob("job started: x7"); }, true,
       nullptr, "' x7' is not a valid integer value"},
  };
  for (const Case& C : Cases) {
    for (bool Wait : {true, false}) {
      // Each run uses up the scripted answers, so they are queued again for both the waiting and
      // the background pass.
      C.Script(*Connection);
      INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
      std::string Seen;
      bool Called = false;
      Job->Exec(Wait, [&](const INServerJobPtr& AJob, bool&) {
        Seen = AJob->GetResultData();
        Called = true;
      });
      ASSERT_TRUE(PumpUntil([&] { return Called; })) << C.Name;
      if (!C.IsDocument) {
        EXPECT_EQ(Seen, C.Message) << C.Name;
        continue;
      }
      ASSERT_EQ(Seen.rfind("exception:", 0), 0u) << C.Name << ": " << Seen;
      // The prefix "exception:" is 10 characters long; the XML document starts right after it.
      TXMLRoot Root = LoadXMLRoot(Seen.substr(10));
      EXPECT_STREQ(Root.Node.name(), "ERROR");
      EXPECT_EQ(VarToStr(GetChildCData(Root.Node, "MESSAGE")), C.Message) << C.Name;
      if (C.Code) {
        EXPECT_STREQ(Root.Node.attribute("code").value(), C.Code) << C.Name;
      } else {
        EXPECT_FALSE(Root.Node.attribute("code")) << C.Name;
      }
    }
  }
}

TEST_F(NServerJobTest, BackgroundStatusAndCompletionRunOnTheMainThreadWhileThePoolThreadWaits) {
  // Holding the first poll leaves time to read the running job's number and to set the status
  // procedure before any status arrives.
  HoldFirstStatus();
  Connection->AnswerJob("job started: 5");
  for (int Done = 1; Done <= 3; ++Done) Connection->AnswerStatus(StatusText(Done, 3, "Шаг"));
  Connection->AnswerFetch("<DONE/>");
  INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
  std::vector<std::thread::id> Threads;
  std::vector<int> Seen;
  bool Completed = false;
  Job->Exec(false, [&](const INServerJobPtr&, bool&) {
    Threads.push_back(std::this_thread::get_id());
    Completed = true;
  });
  EXPECT_TRUE(Job->IsRunning());
  EXPECT_EQ(Job->GetJobID(), 5);
  Job->SetStatusProc([&](const TNServerJobStatus& AStatus) {
    Threads.push_back(std::this_thread::get_id());
    // The trace count is compared across a 20 ms sleep: a pause, poll or fetch made by the pool
    // thread in that time would raise it.
    size_t Before = Trace->Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pool thread may not go on (pause, poll or fetch) while the status is read.
    EXPECT_EQ(Trace->Count(), Before);
    Seen.push_back(AStatus.globalCompletionStatus);
  });
  Gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return Completed; }));
  // The final status, 3 of 3, is reported too and not replaced by the completion.
  EXPECT_EQ(Seen, (std::vector<int>{1, 2, 3}));
  // Three status calls and one completion, all recorded in the same list.
  ASSERT_EQ(Threads.size(), 4u);
  for (std::thread::id Id : Threads) EXPECT_EQ(Id, MainThread);
  EXPECT_FALSE(Job->IsRunning());
  EXPECT_EQ(Job->GetJobID(), -1);
  EXPECT_EQ(Job->GetResultData(), "<DONE/>");
}

TEST_F(NServerJobTest, RedoOfABackgroundJobSendsTheTaskAgainFromTheMainThread) {
  std::vector<std::thread::id> SentFrom;
  Connection->OnRequest = [&](const std::string& AEvent) {
    if (AEvent.rfind("job", 0) == 0) SentFrom.push_back(std::this_thread::get_id());
  };
  // Two complete rounds are queued, because a repetition starts, polls and fetches the job anew.
  for (const char* Result : {"<FIRST/>", "<SECOND/>"}) {
    Connection->AnswerJob("job started: 1");
    Connection->AnswerStatus(StatusText(1, 1));
    Connection->AnswerFetch(Result);
  }
  INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
  std::vector<std::string> Seen;
  Job->Exec(false, [&](const INServerJobPtr& AJob, bool& ARedo) {
    Seen.push_back(AJob->GetResultData());
    if (Seen.size() == 1) {
      // The procedure edits the job's own task document, and the repetition sends it with that
      // change. Setting ARedo is what triggers the second round.
      AJob->GetTaskDoc().Node.append_child("again");
      ARedo = true;
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return Seen.size() == 2; }));
  EXPECT_EQ(Seen, (std::vector<std::string>{"<FIRST/>", "<SECOND/>"}));
  ASSERT_EQ(SentFrom.size(), 2u);
  // The repetition is decided in the completion on the main thread and is also sent from there.
  EXPECT_EQ(SentFrom[1], MainThread);
  std::string Second = Connection->SentJobs().at(1);
  EXPECT_NE(Second.find("<again/>"), std::string::npos) << Second;
  // The repeated request is still a background one and carries the same timeout as such jobs get
  // on their first run.
  EXPECT_NE(Second.find("timeout=\"1000\""), std::string::npos) << Second;
}

TEST_F(NServerJobTest, RunAttributesOfTheTaskElement) {
  struct Case {
    bool Wait;
    const char* Timeout;   // already on the element, or nullptr
    const char* Expected;  // "timeout" sent, or nullptr for none
  };
  // A background run adds a timeout of 1000 only if the element has none; a waiting run adds
  // nothing. A value set by the caller is kept in both.
  const Case Cases[] = {{false, nullptr, "1000"}, {false, "5", "5"}, {true, nullptr, nullptr}, {true, "7", "7"}};
  for (const Case& C : Cases) {
    Connection->AnswerJob("<OK/>");
    TXMLRoot Doc = Task("REFERENCE", "get");
    Doc.Node.append_attribute("ref_name") = "R";
    if (C.Timeout) Doc.Node.append_attribute("timeout") = C.Timeout;
    // The result procedure may be null when the caller does not want the outcome.
    CreateServerJob(Server, Doc, JobStartsOnCaller)->Exec(C.Wait, nullptr);
    TXMLRoot Sent = LoadXMLRoot(Connection->SentJobs().back());
    if (C.Expected) {
      EXPECT_STREQ(Sent.Node.attribute("timeout").value(), C.Expected);
    } else {
      EXPECT_FALSE(Sent.Node.attribute("timeout"));
    }
    EXPECT_EQ(Sent.Node.attribute("TRUST_CODE").value(), TaskTrustCode(Doc.Node));
    EXPECT_STREQ(Sent.Node.attribute("zip_result").value(), "1");
  }
}

// A start refused by the server becomes a result text, but a session that was never initialised
// raises directly from Exec and bypasses the result procedure.
TEST_F(NServerJobTest, UninitialisedSessionFailsBeforeAnythingIsSent) {
  TNServer Fresh;
  bool Called = false;
  INServerJobPtr Job = CreateServerJob(Fresh, Task(), JobStartsOnCaller);
  try {
    Job->Exec(true, [&](const INServerJobPtr&, bool&) { Called = true; });
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Server connection is not initialized");
  }
  EXPECT_FALSE(Called);
}

TEST_F(NServerJobTest, CancelSendsTheJobNumberOnlyWhileTheJobRuns) {
  INServerJobPtr Idle = CreateServerJob(Server, Task(), JobStartsOnCaller);
  // This job was never executed and has no server number, so cancelling sends nothing.
  Idle->Cancel();
  EXPECT_TRUE(Trace->Matching("cancel").empty());

  HoldFirstStatus();
  Connection->AnswerJob("job started: 9");
  Connection->AnswerStatus(StatusText(1, 1));
  Connection->AnswerFetch("<CANCELLED/>");
  INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
  bool Completed = false;
  Job->Exec(false, [&](const INServerJobPtr&, bool&) { Completed = true; });
  // The pool thread is held at its first poll, so job 9 is sure to be running. The request appears
  // in the trace before the gate opens, which shows that Cancel does not wait for the poll.
  Job->Cancel();
  EXPECT_EQ(Trace->Matching("cancel"), (std::vector<std::string>{"cancel 9"}));
  Gate.Open();
  // The poll goes on until the server reports the job done.
  ASSERT_TRUE(PumpUntil([&] { return Completed; }));
  EXPECT_EQ(Job->GetResultData(), "<CANCELLED/>");
}

TEST_F(NServerJobTest, WithoutFlagOneThePoolThreadStartsTheJob) {
  // Written in the request hook and read only after the completion has been seen, which comes
  // later than the send.
  std::thread::id SentFrom;
  Connection->OnRequest = [&](const std::string& AEvent) {
    if (AEvent.rfind("job", 0) == 0) SentFrom = std::this_thread::get_id();
  };
  Connection->AnswerJob("job started: 4");
  Connection->AnswerStatus(StatusText(2, 2));
  Connection->AnswerFetch("<R/>");
  // With flags of 0 even the first request is left to the pool thread, so Exec returns without
  // having sent it itself.
  INServerJobPtr Job = CreateServerJob(Server, Task(), 0);
  int Calls = 0;
  Job->Exec(false, [&](const INServerJobPtr&, bool&) { ++Calls; });
  ASSERT_TRUE(PumpUntil([&] { return Calls > 0; }));
  EXPECT_NE(SentFrom, MainThread);
  EXPECT_EQ(Job->GetResultData(), "<R/>");
  // Gives a surplus completion the chance to show up before the count is checked.
  Application().ProcessMessages();
  EXPECT_EQ(Calls, 1);
}

TEST_F(NServerJobTest, FailureThatEscapesThePollIsRaisedAndTheResultProcedureNotCalled) {
  for (bool Wait : {true, false}) {
    Connection->AnswerJob("job started: 1");
    // The scripted failure throws a plain int, which stands outside the exception classes turned
    // into result text.
    Connection->FailStatus(42);  // not an exception class that the poll turns into a result
    INServerJobPtr Job = CreateServerJob(Server, Task(), JobStartsOnCaller);
    bool Called = false;
    if (Wait) {
      EXPECT_THROW(Job->Exec(true, [&](const INServerJobPtr&, bool&) { Called = true; }), int);
    } else {
      Job->Exec(false, [&](const INServerJobPtr&, bool&) { Called = true; });
      // In the background case the failure crosses from the pool thread and is thrown out of the
      // message pumping on the main thread, where no Exec call is left to catch it.
      EXPECT_THROW(PumpUntil([&] { return Called; }), int);
    }
    EXPECT_FALSE(Called);
    // The job leaves its running state even though it ended without a result.
    EXPECT_FALSE(Job->IsRunning());
  }
}

}  // namespace
