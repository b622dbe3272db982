/*
 * These tests pin how an error object is built from flat marker text, from a server's XML error
 * document or from a plain text answer, and what it then reports as code, message, details and
 * parameters. They also follow the ignore list: read from a document or added by hand, it is
 * written into a task element as ignore_exception children. Each test builds its own errors and
 * task elements, so none depends on another or on a connection.
 */
#include "jobs/NError.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/NXMLUtils.h"

namespace {

// Raw format with an empty indent adds no whitespace between elements, so the expected strings can
// be compared exactly.
std::string Serialise(pugi::xml_node ANode) {
  std::ostringstream Out;
  ANode.print(Out, "", pugi::format_raw);
  return Out.str();
}

TEST(ENError, FlatTextIsTakenApartAtItsMarkers) {
  struct Case {
    const char* Text;
    const char* Msg;
    const char* AlterMsg;
    const char* Params;
  };
  // The order of the markers matters: in the last row <EXINFO> stands before <ALTERMSG>, so it
  // stays in Msg as ordinary text and Params is empty.
  const Case Cases[] = {
      {"A<ALTERMSG>B<EXINFO>C", "A", "B", "C"},
      {"A<EXINFO>C", "A", "", "C"},
      {"A<ALTERMSG>B", "A", "B", ""},
      {"plain", "plain", "", ""},
      // No message before the marker: Msg falls back to the whole text.
      {"<ALTERMSG>B", "<ALTERMSG>B", "B", ""},
      {"A<EXINFO>C<ALTERMSG>B", "A<EXINFO>C", "B", ""},
  };
  for (const Case& C : Cases) {
    ENError E(C.Text, 5);
    EXPECT_EQ(E.Msg(), C.Msg) << C.Text;
    EXPECT_EQ(E.AlterMsg(), C.AlterMsg) << C.Text;
    EXPECT_EQ(E.Params(), C.Params) << C.Text;
    // Message() keeps the whole text, markers included, whatever parts were taken out of it.
    EXPECT_EQ(E.Message(), C.Text);
    EXPECT_EQ(E.Code(), 5);
  }
}

TEST(ENError, OtherConstructorsAndTheConnectionCode) {
  ENError Local("Сообщение", "Подробности");
  EXPECT_EQ(Local.Code(), -1);
  EXPECT_EQ(Local.Msg(), "Сообщение");
  EXPECT_EQ(Local.Info(), "Подробности");
  EXPECT_EQ(Local.Message(), "Сообщение");
  EXPECT_FALSE(Local.IsServerConnectionInvalid());
  // The code alone differs in kind here: E_ABORT marks the connection as lost, where the local
  // error above has -1. GetErrorText then gives the readable second argument, not Message().
  ENError Lost("source", "Нет соединения с сервером приложений.", "", E_ABORT);
  EXPECT_EQ(E_ABORT, -2147467260);
  EXPECT_TRUE(Lost.IsServerConnectionInvalid());
  EXPECT_EQ(Lost.Message(), "source");
  EXPECT_EQ(GetErrorText(Lost), "Нет соединения с сервером приложений.");
  EXPECT_EQ(GetErrorText(std::runtime_error("plain")), "plain");
  EXPECT_STREQ(ExceptionClassName(Lost), "ENError");
}

TEST(ENError, ServerErrorDocument) {
  const std::string Doc =
      "<ERROR code=\"1234\"><MESSAGE><![CDATA[Ошибка]]></MESSAGE><ALTERMSG><![CDATA[детали]]></ALTERMSG>"
      "<PARAMS><![CDATA[p=1]]></PARAMS><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"10\" PARAM=\"a\"/>"
      "<IGNORE_PARAMS CODE=\"\" PARAM=\"b\"/><OTHER/><IGNORE_PARAMS CODE=\"30\"/></IGNORE_PARAMS></ERROR>";
  ENError E = ENError::CreateFromServerResult(Doc);
  EXPECT_EQ(E.Code(), 1234);
  EXPECT_EQ(E.Msg(), "Ошибка");
  EXPECT_EQ(E.Info(), "детали");
  EXPECT_EQ(E.Params(), "p=1");
  EXPECT_EQ(E.Message(), Doc);
  EXPECT_EQ(E.ResponseData(), Doc);
  EXPECT_TRUE(E.Ignorable());
  // Three of the four children count: <OTHER/> is skipped, but the entry with an empty CODE is
  // kept, which puts code 30 at index 2.
  ASSERT_EQ(E.IgnoreParams()->size(), 3u);
  EXPECT_EQ((*E.IgnoreParams())[2].Code, "30");
  EXPECT_EQ((*E.IgnoreParams())[2].Param, "");

  TXMLRoot Task = NewXMLRoot("TASK");
  // The entry with the empty code is in the list but is not written; a missing PARAM is written as
  // an empty param. Passing true below leaves param out altogether.
  E.AssignIgnoreParams(Task.Node, false);
  EXPECT_EQ(Serialise(Task.Node),
            "<TASK><ignore_exception id=\"10\" param=\"a\"/><ignore_exception id=\"30\" param=\"\"/></TASK>");
  TXMLRoot CodesOnly = NewXMLRoot("TASK");
  E.AssignIgnoreParams(CodesOnly.Node, true);
  EXPECT_EQ(Serialise(CodesOnly.Node), "<TASK><ignore_exception id=\"10\"/><ignore_exception id=\"30\"/></TASK>");
}

TEST(ENError, CodeOfTheDocument) {
  struct Case {
    const char* Doc;
    int Code;
  };
  // Zero and text that is no number both count as no code and give -1, while a negative number is
  // taken as it is.
  const Case Cases[] = {{"<E/>", -1}, {"<E code=\"0\"/>", -1}, {"<E code=\"x\"/>", -1}, {"<E code=\"-5\"/>", -5}};
  for (const Case& C : Cases) EXPECT_EQ(ENError::CreateFromServerResult(C.Doc).Code(), C.Code) << C.Doc;
}

TEST(ENError, EmptyIgnoreListWritesTheErrorsOwnCode) {
  // An empty list still makes the error ignorable. With no entries to write, the error's own code
  // 77 stands in for them.
  ENError E = ENError::CreateFromServerResult("<ERROR code=\"77\"><IGNORE_PARAMS/></ERROR>");
  EXPECT_TRUE(E.Ignorable());
  EXPECT_TRUE(E.IgnoreParams()->empty());
  TXMLRoot Task = NewXMLRoot("TASK");
  E.AssignIgnoreParams(Task.Node, false);
  EXPECT_EQ(Serialise(Task.Node), "<TASK><ignore_exception id=\"77\"/></TASK>");
  // Without an IGNORE_PARAMS element the error is not ignorable, but the list exists.
  ENError Plain = ENError::CreateFromServerResult("<ERROR code=\"5\"/>");
  EXPECT_FALSE(Plain.Ignorable());
  // An error without any list writes nothing.
  TXMLRoot None = NewXMLRoot("TASK");
  ENError("x", 3).AssignIgnoreParams(None.Node, false);
  EXPECT_EQ(Serialise(None.Node), "<TASK/>");
}

TEST(ENError, NineIgnoreEntriesKeepTheirOrder) {
  std::string Doc = "<E><IGNORE_PARAMS>";
  for (int I = 1; I <= 9; ++I) Doc += "<IGNORE_PARAMS CODE=\"" + std::to_string(I) + "\" PARAM=\"p\"/>";
  ENError E = ENError::CreateFromServerResult(Doc + "</IGNORE_PARAMS></E>");
  ASSERT_EQ(E.IgnoreParams()->size(), 9u);
  for (int I = 0; I < 9; ++I) EXPECT_EQ((*E.IgnoreParams())[I].Code, std::to_string(I + 1));
}

TEST(ENError, PlainTextResponses) {
  struct Case {
    const char* Text;
    int Code;
  };
  // The digits after "NERIM-" must end at a space or at the end of the text: "NERIM-12" gives 12,
  // "NERIM-12ab" gives -1.
  const Case Cases[] = {{"NERIM-1234 Нет прав", 1234}, {"NERIM-12", 12}, {"NERIM-12ab more", -1}, {"oops", -1}};
  for (const Case& C : Cases) {
    ENError E = ENError::CreateFromServerResult(C.Text);
    EXPECT_EQ(E.Code(), C.Code) << C.Text;
    EXPECT_EQ(E.Msg(), std::string("Произошла серверная ошибка \r") + C.Text);
    EXPECT_FALSE(E.Ignorable());
    EXPECT_EQ(E.ResponseData(), C.Text);
  }
  // Markers in the text are honoured.
  ENError Marked = ENError::CreateFromServerResult("NERIM-0042 a<ALTERMSG>b");
  // The prefix belongs to the part before the marker, so it shows up in Msg and not in AlterMsg.
  // Leading zeros are decimal: 0042 is 42.
  EXPECT_EQ(Marked.Msg(), "Произошла серверная ошибка \rNERIM-0042 a");
  EXPECT_EQ(Marked.AlterMsg(), "b");
  EXPECT_EQ(Marked.Code(), 42);
}

TEST(ENError, CopiesDoNotShareLaterIgnoreParams) {
  ENError First("x", 1);
  First.AddIgnoreParam("1", "a");
  // The list is reached through a pointer, so a copy that merely shared it would make First report
  // two entries after the next call.
  ENError Second = First;
  Second.AddIgnoreParam("2", "b");
  EXPECT_EQ(First.IgnoreParams()->size(), 1u);
  EXPECT_EQ(Second.IgnoreParams()->size(), 2u);
}

}  // namespace
