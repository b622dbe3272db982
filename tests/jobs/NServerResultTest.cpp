/*
 * Checks how result text becomes an error object, how that object is offered to handlers, and how
 * a job's result and task are adjusted afterwards. Text is first recognised by its prefix and
 * parsed; the error can then become an exception, add ignore elements to the task, or pass through
 * the handler registry, where its handled flag and the redo flag decide what is raised. The job
 * check combines these steps and also looks into TASK results, removing completed sub-tasks from
 * the request so that a repetition would send just the rest. Jobs here get their results set
 * directly and are never executed.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ServerTestSupport.h"
#include "common/NXMLUtils.h"
#include "jobs/NServerJobs.h"
#include "jobs/NServerResult.h"

namespace {

// Raw format adds no indentation or line breaks, so the output can be compared with one-line
// literals.
std::string Serialise(pugi::xml_node ANode) {
  std::ostringstream Out;
  ANode.print(Out, "", pugi::format_raw);
  return Out.str();
}

// For texts that must be errors. It uses EXPECT because ASSERT needs a function returning void;
// after a failed expectation the returned pointer may be null.
INServerErrorPtr Parse(const std::string& AText) {
  INServerErrorPtr Error;
  EXPECT_TRUE(ParseServerError(AText, Error)) << AText;
  return Error;
}

// Mixes the awkward forms: a lower-case message element, a foreign element among the ignore
// parameters, one parameter with an empty code and one without PARAM.
const char* IgnorableDocument =
    "<ERROR code=\"77\"><message><![CDATA[Остаток отрицательный]]></message><ALTERMSG><![CDATA[счёт 1]]></ALTERMSG>"
    "<PARAMS><![CDATA[p]]></PARAMS><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"10\" PARAM=\"a\"/><OTHER CODE=\"99\"/>"
    "<IGNORE_PARAMS CODE=\"\" PARAM=\"b\"/><IGNORE_PARAMS CODE=\"20\"/></IGNORE_PARAMS></ERROR>";

TEST(ParseServerError, PlainTextErrorsAndTextsThatAreNoErrors) {
  struct Case {
    const char* Text;
    bool IsError;
    int Code;
  };
  // The code is the text between the prefix and the first space: "1234" gives 1234, while "12ab"
  // or nothing gives -1, and the text still counts as an error. The prefix must match exactly in
  // letter case and stand at the very start, so "Error:" and a leading space are no match.
  const Case Cases[] = {
      {"NERIM-1234 Нет прав на операцию", true, 1234},
      {"NERIM-12", true, 12},
      {"NERIM-12ab", true, -1},
      {"NERIM-", true, -1},
      {"Error:<ERROR/>", false, 0},
      {" error:<ERROR/>", false, 0},
      {"<RESULT/>", false, 0},
      {"", false, 0},
  };
  for (const Case& C : Cases) {
    INServerErrorPtr Error;
    ASSERT_EQ(ParseServerError(C.Text, Error), C.IsError) << C.Text;
    if (!C.IsError) {
      // Text that is no error leaves the pointer null.
      EXPECT_EQ(Error, nullptr);
      continue;
    }
    EXPECT_EQ(Error->GetCode(), C.Code) << C.Text;
    EXPECT_EQ(Error->GetSourceType(), "NERIM-");
    EXPECT_EQ(Error->GetSourceData(), C.Text);
    // Plain text errors get a fixed heading, with the complete text, prefix included, on the next
    // line.
    EXPECT_EQ(Error->GetMessage(), std::string("Произошла серверная ошибка\r") + C.Text);
    EXPECT_EQ(Error->GetErrorDocument(), "");
  }
}

TEST(ParseServerError, ErrorDocuments) {
  INServerErrorPtr Error = Parse(std::string("error: ") + IgnorableDocument + "\r\n");
  EXPECT_EQ(Error->GetSourceType(), "error:");
  // The space after the prefix and the trailing line break are trimmed from the source data.
  EXPECT_EQ(Error->GetSourceData(), IgnorableDocument);
  EXPECT_EQ(Error->GetErrorDocument(), IgnorableDocument);
  EXPECT_EQ(Error->GetCode(), 77);
  EXPECT_EQ(Error->GetMessage(), "Остаток отрицательный");  // child names without regard to case
  EXPECT_EQ(Error->GetExInfo(), "счёт 1");
  EXPECT_EQ(Error->GetParams(), "p");
  EXPECT_TRUE(Error->GetIgnorable());
  // The foreign element is skipped, but the parameter with the empty code keeps its place at index
  // 1. Index 2 therefore belongs to code 20, whose missing PARAM reads as empty.
  ASSERT_EQ(Error->GetIgnoreParamCount(), 3);
  EXPECT_EQ(Error->GetIgnoreParamCode(0), "10");
  EXPECT_EQ(Error->GetIgnoreParamValue(0), "a");
  EXPECT_EQ(Error->GetIgnoreParamCode(1), "");
  EXPECT_EQ(Error->GetIgnoreParamValue(2), "");
  EXPECT_FALSE(Error->GetHandled());

  struct Case {
    const char* Text;
    int Code;
    bool Ignorable;
  };
  // A missing code gives -1, which differs from an explicit 0. In the last case an empty
  // IGNORE_PARAMS already makes the error ignorable although it holds no parameters.
  const Case Cases[] = {
      {"exception:<ERROR><MESSAGE><![CDATA[m]]></MESSAGE></ERROR>", -1, false},
      {"error:<E code=\"0\"/>", 0, false},
      {"error:<E code=\"-5\"><IGNORE_PARAMS/></E>", -5, true},
  };
  for (const Case& C : Cases) {
    INServerErrorPtr E = Parse(C.Text);
    EXPECT_EQ(E->GetCode(), C.Code) << C.Text;
    EXPECT_EQ(E->GetIgnorable(), C.Ignorable) << C.Text;
    EXPECT_FALSE(E->HasIgnoreParams());
  }
  // Only the "error:" prefix hands the document on; under "exception:" it stays empty.
  EXPECT_EQ(Parse("exception:<ERROR/>")->GetErrorDocument(), "");
}

TEST(ParseServerError, DocumentsThatCannotBeReadFail) {
  INServerErrorPtr Error;
  // Malformed input raises instead of returning false: a code that is no number, XML that breaks
  // off, and a prefix followed by nothing but spaces.
  EXPECT_THROW(ParseServerError("error:<E code=\"x\"/>", Error), EConvertError);
  EXPECT_THROW(ParseServerError("error:<E", Error), Exception);
  try {
    ParseServerError("error:   ", Error);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message().rfind("XML format error: root not found!", 0), 0u) << E.Message();
  }
}

TEST(ServerErrorObject, ExceptionAndRaising) {
  INServerErrorPtr Error = Parse(std::string("error:") + IgnorableDocument);
  ENError E = Error->CreateException();
  // Message holds the whole source document, while Msg holds just the readable text.
  EXPECT_EQ(E.Message(), IgnorableDocument);
  EXPECT_EQ(E.Msg(), "Остаток отрицательный");
  EXPECT_EQ(E.AlterMsg(), "счёт 1");
  EXPECT_EQ(E.Params(), "p");
  EXPECT_EQ(E.Code(), 77);
  // The exception does not take over the ignorable mark, although the error object itself has it;
  // the parameters are copied across.
  EXPECT_FALSE(E.Ignorable());
  EXPECT_EQ(E.ResponseData(), "");
  ASSERT_EQ(E.IgnoreParams()->size(), 3u);
  EXPECT_EQ((*E.IgnoreParams())[0].Param, "a");

  EXPECT_THROW(Error->RaiseUnlessHandled(), ENError);
  // While the error is unhandled, the pending exception itself is rethrown. Once it is handled, a
  // silent abort replaces it and the pointer is cleared.
  std::exception_ptr Pending = std::make_exception_ptr(std::runtime_error("pending"));
  EXPECT_THROW(Error->CheckException(Pending), std::runtime_error);
  Error->SetHandled(true);
  EXPECT_THROW(Error->RaiseUnlessHandled(), EAbort);
  EXPECT_THROW(Error->CheckException(Pending), EAbort);
  EXPECT_EQ(Pending, nullptr);
  std::exception_ptr None;
  // With no pending exception there is nothing to raise, even for a handled error.
  EXPECT_NO_THROW(Error->CheckException(None));
}

class ServerErrorTest : public TServerTest {
 protected:
  // Gives the job a result without running it, so no server answers need to be scripted.
  INServerJobPtr JobWithResult(const std::string& ATask, const std::string& AResult) {
    INServerJobPtr Job = CreateServerJob(Server, LoadXMLRoot(ATask), JobStartsOnCaller);
    Job->SetResultData(AResult);
    return Job;
  }
};

TEST_F(ServerErrorTest, IgnoreRequestElements) {
  struct Case {
    const char* Document;
    bool CodesOnly;
    const char* Expected;
  };
  // Parameters with an empty code are left out, so of the three in the document only 10 and 20 are
  // written. A missing PARAM becomes an empty param attribute, unless codes alone are wanted.
  const Case Cases[] = {
      {IgnorableDocument, false,
       "<T><ignore_exception id=\"10\" param=\"a\"/><ignore_exception id=\"20\" param=\"\"/></T>"},
      {IgnorableDocument, true, "<T><ignore_exception id=\"10\"/><ignore_exception id=\"20\"/></T>"},
      // Without an ignore parameter that has a code, the error's own code is asked for.
      {"<E code=\"31\"><IGNORE_PARAMS/></E>", false, "<T><ignore_exception id=\"31\"/></T>"},
  };
  for (const Case& C : Cases) {
    // The elements are appended to the job's own task, so each case needs a new job.
    INServerJobPtr Job = JobWithResult("<T/>", "");
    Parse(std::string("error:") + C.Document)->AssignIgnoreParams(Job, C.CodesOnly);
    EXPECT_EQ(Serialise(Job->GetTaskDoc().Node), C.Expected);
  }
}

TEST_F(ServerErrorTest, RegistryOffersTheErrorToItsCodeThenToTheDefault) {
  std::vector<std::string> Calls;
  // Builds a handler that logs its name and marks the error as handled on request. The name and
  // the flag are captured by value because they are gone once the builder returns.
  auto Recorder = [&Calls](const char* AName, bool AHandle) {
    return [&Calls, AName, AHandle](const INServerJobPtr&, const INServerErrorPtr& AError, bool& ARedo) {
      Calls.push_back(AName);
      EXPECT_FALSE(ARedo);
      if (AHandle) AError->SetHandled(true);
    };
  };
  TNServerErrorHandlers::RegisterHandler(5, Recorder("five", true));
  TNServerErrorHandlers::RegisterHandler(6, Recorder("six", false));
  TNServerErrorHandlers::RegisterHandler(E_ABORT, Recorder("abort", true));
  TNServerErrorHandlers::SetDefaultHandler(Recorder("default", false));
  // A code can be registered once. The failed attempt leaves the first handler in place, as the
  // case for code 5 shows.
  EXPECT_THROW(TNServerErrorHandlers::RegisterHandler(5, Recorder("again", true)), Exception);

  struct Case {
    int Code;
    std::vector<std::string> Expected;
  };
  // Code 6 has a handler that leaves the error unhandled, so the default is asked next. Code 7 has
  // none and goes straight to the default.
  const Case Cases[] = {{5, {"five"}}, {6, {"six", "default"}}, {7, {"default"}}, {E_ABORT, {"abort"}}};
  INServerJobPtr Job = JobWithResult("<T/>", "");
  for (const Case& C : Cases) {
    Calls.clear();
    // Starts as true on purpose: the handlers expect false, so Handle has to reset it before
    // calling them.
    bool Redo = true;
    TNServerErrorHandlers::Handle(Job, std::make_shared<TNServerErrorIntf>("error:", "", "m", C.Code), Redo);
    EXPECT_EQ(Calls, C.Expected) << C.Code;
  }
}

TEST_F(ServerErrorTest, HandleRaisesUnlessRepeatedOrHandled) {
  TNServerErrorHandlers::SetDefaultHandler([](const INServerJobPtr&, const INServerErrorPtr& AError, bool& ARedo) {
    if (AError->GetCode() == 1) ARedo = true;
    if (AError->GetCode() == 2) AError->SetHandled(true);
  });
  INServerJobPtr Job = JobWithResult("<T/>", "");
  bool Redo = false;
  // A requested repetition prevents the raise even though the error was not marked as handled.
  EXPECT_NO_THROW(std::make_shared<TNServerErrorIntf>("error:", "", "m", 1)->Handle(Job, Redo, true));
  EXPECT_TRUE(Redo);
  EXPECT_THROW(std::make_shared<TNServerErrorIntf>("error:", "", "m", 2)->Handle(Job, Redo, true), EAbort);
  EXPECT_THROW(std::make_shared<TNServerErrorIntf>("error:", "", "m", 3)->Handle(Job, Redo, true), ENError);
  // With false as the last argument, an unhandled error comes back to the caller without a raise.
  EXPECT_NO_THROW(std::make_shared<TNServerErrorIntf>("error:", "", "m", 3)->Handle(Job, Redo, false));
}

// The ignore element stands between the sub-tasks but has no result of its own, so the three
// results must be matched to A, B and C by skipping it.
const char* ThreeSubtasks = "<TASK><A/><ignore_exception id=\"1\"/><B/><C/></TASK>";

std::string SubtaskResult(const char* AFirst, const char* ASecond, const char* AThird, bool AWithErrStr = true) {
  // A CDATA section cannot contain its own end mark, so the inner one is split over two sections:
  // the first ends with the two brackets, the second begins with the closing angle bracket.
  // Joined, they form the complete ERROR document, which carries no prefix.
  std::string ErrStr = AWithErrStr ? "<errStr><![CDATA[<ERROR code=\"55\"><MESSAGE><![CDATA[C не выполнено]]]]>"
                                     "<![CDATA[></MESSAGE></ERROR>]]></errStr>"
                                   : "";
  // With a declaration and line breaks, so that the serialised root differs from it.
  return std::string("<?xml version=\"1.0\"?>\n<RESULT>\n<r completed=\"") + AFirst + "\"/><r completed=\"" + ASecond +
         "\"/><r completed=\"" + AThird + "\">" + ErrStr + "</r></RESULT>";
}

TEST_F(ServerErrorTest, FailedSubtaskOfATaskRequest) {
  struct Case {
    const char* Name;
    std::string Result;
    bool Failed;       // the check finds a failed sub-task
    int Code;          // of its error, 0 when none is produced
    const char* Task;  // the request afterwards
  };
  // Completed sub-tasks leave the request, while those failed or with an unknown state stay, and
  // so does the ignore element. In the second case A is removed, but B with "maybe" and C with
  // "false" remain.
  const Case Cases[] = {
      {"two completed, the third failed", SubtaskResult("true", "true", "false"), true, 55,
       "<TASK><ignore_exception id=\"1\"/><C/></TASK>"},
      {"completed, unknown, failed", SubtaskResult("true", "maybe", "false"), true, 55,
       "<TASK><ignore_exception id=\"1\"/><B/><C/></TASK>"},
      {"failed without errStr", SubtaskResult("true", "true", "false", false), true, 0,
       "<TASK><ignore_exception id=\"1\"/><C/></TASK>"},
      {"all completed", SubtaskResult("true", "true", "true"), false, 0, "<TASK><ignore_exception id=\"1\"/></TASK>"},
  };
  for (const Case& C : Cases) {
    INServerJobPtr Job = JobWithResult(ThreeSubtasks, C.Result);
    INServerErrorPtr Error;
    bool Found = CheckJobResult(Job, Error);
    // The return value reports an error object, not the failure as such: without errStr the check
    // returns false although a sub-task failed.
    EXPECT_EQ(Found, C.Code != 0) << C.Name;
    EXPECT_EQ(Serialise(Job->GetTaskDoc().Node), C.Task) << C.Name;
    if (C.Code != 0) {
      ASSERT_NE(Error, nullptr) << C.Name;
      EXPECT_EQ(Error->GetCode(), C.Code);
      EXPECT_EQ(Error->GetMessage(), "C не выполнено");
    } else {
      EXPECT_EQ(Error, nullptr) << C.Name;
    }
    // A failed sub-task replaces the result text by the result document.
    EXPECT_EQ(Job->GetResultData() == C.Result, !C.Failed) << C.Name;
    if (C.Failed) {
      EXPECT_EQ(Job->GetResultData(), Serialise(LoadXMLRoot(C.Result).Node));
    }
  }
}

TEST_F(ServerErrorTest, PrefixedResultIsClearedAndOrdinaryResultsStay) {
  INServerErrorPtr Error;
  INServerJobPtr Failed = JobWithResult("<TASK><A/></TASK>", "NERIM-0008 сессия не найдена");
  EXPECT_TRUE(CheckJobResult(Failed, Error));
  EXPECT_EQ(Error->GetCode(), 8);
  // The error object has taken over the text, so the job is left with an empty result.
  EXPECT_EQ(Failed->GetResultData(), "");
  INServerJobPtr Fine = JobWithResult("<CLIENTUPDATE/>", "<RESULT/>");
  // Error still holds the previous error when it is passed in; the check resets it to null if it
  // finds none.
  EXPECT_FALSE(CheckJobResult(Fine, Error));
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(Fine->GetResultData(), "<RESULT/>");
  // The check examines the text in place: a result of a TASK that does not parse
  // fails the check and still stays with the job.
  INServerJobPtr Broken = JobWithResult("<TASK><A/></TASK>", "<TASK><A completed=");
  EXPECT_THROW(CheckJobResult(Broken, Error), Exception);
  EXPECT_EQ(Broken->GetResultData(), "<TASK><A completed=");
}

}  // namespace
