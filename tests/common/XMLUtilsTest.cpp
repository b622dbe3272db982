#include "common/XMLUtils.h"

#include <gtest/gtest.h>

#include "platform/SysExceptions.h"

namespace {

// Character data longer than any that the parser is left to read by itself.
std::string Long(char AFill) { return std::string(5000, AFill) + "+/=" + std::string(5000, AFill); }

std::string LoadError(const std::string& AText) {
  try {
    LoadDocumentElement(AText, true);
  } catch (const Exception& E) {
    return E.Message();
  }
  return "no error";
}

TEST(XMLUtils, LoadDocumentElementRaisesWithTheParserReason) {
  EXPECT_EQ(LoadError("<a><b></a>").substr(0, 20), "Error loading XML:\r\n");
  EXPECT_GT(LoadError("<a><b></a>").size(), 19u);
  EXPECT_EQ(LoadError("").substr(0, 20), "Error loading XML:\r\n");
  EXPECT_FALSE(LoadDocumentElement("not xml", false));
  TXMLRoot Root = LoadDocumentElement("<?xml version=\"1.0\"?><!--c--><R a=\"1\"/>", true);
  ASSERT_TRUE(Root);
  EXPECT_STREQ(Root->name(), "R");
}

// A text handed over must give the same document (or the same error) as the same
// text copied: the handed-over one may take the fast path for long texts.
void ExpectHandedOverAsCopied(const std::string& AText, const char* AError) {
  std::string Copied, HandedOver;
  try {
    Copied = NodeXMLText(LoadDocumentElement(AText).Node);
  } catch (const Exception& E) {
    Copied = E.Message();
  }
  try {
    std::string Text = AText;
    TXMLRoot Root = LoadDocumentElement(std::move(Text));
    Text.assign(64, '#');  // the document must not depend on the caller's string
    HandedOver = NodeXMLText(Root.Node);
  } catch (const Exception& E) {
    HandedOver = E.Message();
  }
  EXPECT_EQ(HandedOver, Copied) << AText;
  EXPECT_EQ(HandedOver.rfind(AError, 0), 0u) << AText;
}

TEST(XMLUtils, HandedOverTextParsesAsACopiedOne) {
  struct Case {
    std::string Text;
    const char* Error;  // the start of the message; "" for none
  };
  const Case Cases[] = {
      {"<R a=\"&amp;1\">x&lt;y<B/></R>", ""},
      {"\xEF\xBB\xBF<R>\xD0\xB4</R>", ""},
      {"<a><b></a>", "Error loading XML:\r\n"},
      {"", "Error loading XML:\r\n"},
      {"<!--only a comment-->", "Error loading XML"},
      // Long texts, which are set on their nodes after the parse when the parser
      // would keep them as they stand.
      {"<R><FILE>" + Long('Q') + "</FILE><B/></R>", ""},
      {"<R><A>" + Long('a') + "</A>\n " + Long('b') + "<B/>" + Long('c') + "</R>", ""},
      {"<R>  \n " + Long('d') + "</R>", ""},
      {"<R>" + Long('e') + "&amp;" + Long('f') + "</R>", ""},
      {"<R>" + Long('g') + "\r\n" + Long('h') + "</R>", ""},
      {"<R><A/>" + std::string(8000, ' ') + "<B/></R>", ""},
      {"<R>" + Long('i') + " > " + Long('j') + "</R>", ""},
      {"<R>\xD0\xB4 &amp; > " + Long('w') + "</R>", ""},
      {"<R>" + Long('x') + "\xD0\xB4 > \xD0\xB4 > " + Long('y') + "</R>", ""},
      {"<R a=\"> " + Long('k') + "\">" + Long('l') + "</R>", ""},
      {"<R><!-- a > " + Long('m') + " <b> --><C/></R>", ""},
      {"<R><![CDATA[ a > " + Long('n') + " ]]>" + Long('o') + "</R>", ""},
      {"<R><?pi a > " + Long('p') + " ?></R>", ""},
      {"<R/>" + Long('q'), ""},
      {"<R>" + Long('r') + std::string(1, '\0') + Long('s') + "</R>", ""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>" + Long('t') + "\xE9</R>", ""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R a=\"\xE9\">" + Long('v') + "</R>", ""},
      {"<R><A>" + Long('u') + "</B></R>", "Error loading XML:\r\n"},
  };
  for (const Case& C : Cases) ExpectHandedOverAsCopied(C.Text, C.Error);
  EXPECT_FALSE(LoadDocumentElement(std::string("not xml"), false));
}

// Each byte that keeps a long text from the fast path (or only looks as if it
// might), at the edges of the blocks in which long texts are looked at.
TEST(XMLUtils, HandedOverLongTextsWithAnOddByteAnywhere) {
  const std::string Odd[] = {"&amp;", "\r", std::string(1, '\0'), "\x80", "\t", "\n", ">", " ", "\x0B"};
  for (size_t At : {0, 1, 15, 16, 17, 47, 63, 64, 65, 4095, 4096, 5001})
    for (const std::string& Byte : Odd) {
      ExpectHandedOverAsCopied("<R>" + std::string(At, 'z') + Byte + std::string(5000, 'y') + "</R>", "");
      ExpectHandedOverAsCopied("<R><A/>" + std::string(4100 + At, 'z') + Byte + "<B/></R>", "");
    }
}

TEST(XMLUtils, HandedOverTextLivesAsLongAsTheDocument) {
  TXMLRoot Root = LoadDocumentElement(std::string("<R><FILE>QUJD</FILE></R>"));
  TXMLRoot Kept = Root;
  Root = TXMLRoot();
  EXPECT_STREQ(Kept.Node.child("FILE").text().get(), "QUJD");
  Kept.Node.append_child("MORE").text().set("appended after the parse");
  EXPECT_EQ(NodeXMLText(Kept.Node), "<R><FILE>QUJD</FILE><MORE>appended after the parse</MORE></R>");
}

TEST(XMLUtils, ElementNamesAreExact) {
  TXMLRoot Root = LoadDocumentElement("<R>x<task/><A i=\"1\"/><B/><A i=\"2\"/><A i=\"3\"/></R>");
  EXPECT_FALSE(FindChildElement(Root.Node, "TASK"));
  EXPECT_TRUE(FindChildElement(Root.Node, "task"));
  EXPECT_STREQ(FirstChildElement(Root.Node).name(), "task");
  pugi::xml_node A = FindChildElement(Root.Node, "A");
  std::string Seen;
  for (; A; A = NextSiblingElement(A)) Seen += A.attribute("i").value();
  EXPECT_EQ(Seen, "123");
  EXPECT_FALSE(FindChildElement(pugi::xml_node(), "A"));
  EXPECT_FALSE(NextSiblingElement(pugi::xml_node()));
}

TEST(XMLUtils, CDataTextsJoinOnlyTheSections) {
  TXMLRoot Root = LoadDocumentElement(
      "<R><E>abc<![CDATA[x]]>def<![CDATA[y]]></E><D><MESSAGE><![CDATA[deep]]></MESSAGE></D>"
      "<MESSAGE><![CDATA[later]]></MESSAGE></R>");
  EXPECT_EQ(GetCDataText(FindChildElement(Root.Node, "E")), "xy");
  EXPECT_EQ(GetTagCDataText(Root.Node, "MESSAGE"), "deep");  // first in document order
  EXPECT_EQ(GetTagCDataText(Root.Node, "message"), "");
  EXPECT_EQ(GetTagCDataText(Root.Node, "NONE"), "");
}

TEST(XMLUtils, DecodeLineBreakRefs) {
  struct Case {
    const char* In;
    bool CRLF;
    const char* Out;
  };
  const Case Cases[] = {
      {"a&#13;&#10;b", true, "a\r\nb"},
      {"a&#13;&#10;b", false, "a\nb"},
      {"a&#9;b", true, "a&#9;b"},
      {"&#10;x&#13;y&#10;", false, "\nxy\n"},
      {"a&#10b", true, "a&#10b"},
      {"", true, ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(DecodeLineBreakRefs(C.In, C.CRLF), C.Out) << C.In;
}

}  // namespace
