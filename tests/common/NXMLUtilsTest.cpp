/*
 * Checks two ways of reading XML: lookups on a parsed pugixml tree, and functions that scan raw
 * text without building one. The tree tests load a small document, look up or change children and
 * attributes, and compare values or the serialised result. The raw text tests also follow the read
 * position and the joining of CDATA sections. Failures are compared by message, so rewording an
 * error in the library breaks these tests.
 */
#include "common/NXMLUtils.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/SysExceptions.h"

namespace {

// Turns a failure into a comparable string. Exceptions not derived from Exception pass through and
// fail the test, and "no error" marks an action that returned normally.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& E) {
    return E.Message();
  }
  return "no error";
}

// Raw format adds no indentation or line breaks, which lets the tests search for exact fragments.
std::string Serialise(pugi::xml_node ANode) {
  std::ostringstream Out;
  ANode.print(Out, "", pugi::format_raw);
  return Out.str();
}

TEST(NXMLUtils, NewRootHasAVersionDeclaration) {
  TXMLRoot Root = NewXMLRoot("TASK");
  std::ostringstream Out;
  Root.Document->save(Out, "", pugi::format_raw);
  EXPECT_EQ(Out.str(), "<?xml version=\"1.0\"?><TASK/>");
}

TEST(NXMLUtils, LoadXMLRootFindsTheFirstElement) {
  EXPECT_STREQ(LoadXMLRoot("<?xml version=\"1.0\"?><!--c--><ROOT/>")->name(), "ROOT");
  // The message quotes only the first 100 bytes of the text: the 4 of "<!--" and 96 of the 150
  // x's.
  std::string Long(150, 'x');
  EXPECT_EQ(ErrorOf([&] { LoadXMLRoot("<!--" + Long + "-->"); }),
            "XML format error: root not found!\r\r<!--" + Long.substr(0, 96));
  EXPECT_EQ(ErrorOf([] { LoadXMLRoot("<!--й-->"); }), "XML format error: root not found!\r\r<!--й-->");
  // Mismatched tags fail in parsing, before any search for a root, so the message must be a
  // different one.
  std::string ParseError = ErrorOf([] { LoadXMLRoot("<a><b></a>"); });
  EXPECT_EQ(ParseError.find("XML format error"), std::string::npos);
  EXPECT_NE(ParseError, "no error");
}

TEST(NXMLUtils, ChildrenIgnoreAsciiCaseAttributesDoNot) {
  TXMLRoot Root = LoadXMLRoot("<R a=\"1\" e=\"\"><task id=\"7\"/><Ж/></R>");
  pugi::xml_node Child;
  EXPECT_TRUE(FindChildNode(Root.Node, "TASK", Child));
  EXPECT_STREQ(Child.name(), "task");
  // TASKS shows that the whole name is compared, not a prefix. Child still holds the task node
  // from the earlier hit, and a miss must reset it.
  EXPECT_FALSE(FindChildNode(Root.Node, "TASKS", Child));
  EXPECT_FALSE(Child);
  EXPECT_EQ(ErrorOf([&] { GetChildNode(Root.Node, "none"); }),
            "XML format error: child node with name \"none\" not found");

  Variant Value;
  EXPECT_TRUE(FindAttribute(Root.Node, "a", Value));
  EXPECT_EQ(Value, Variant("1"));
  // A miss also overwrites the output, so the "1" found before cannot be mistaken for a result.
  EXPECT_FALSE(FindAttribute(Root.Node, "A", Value));
  EXPECT_TRUE(Value.IsNull());
  std::string Text = "old";
  EXPECT_FALSE(FindAttributeStr(Root.Node, "x", Text));
  EXPECT_EQ(Text, "");
  EXPECT_TRUE(FindAttributeStr(Root.Node, "e", Text));
  // Attribute e exists but is empty: the plain lookup counts it as found, this one does not.
  EXPECT_FALSE(FindNonEmptyAttribute(Root.Node, "e", Text));
  EXPECT_TRUE(FindNonEmptyAttribute(Root.Node, "a", Text));
  EXPECT_EQ(GetAttributeDef(Root.Node, "x", Variant(5)), Variant(5));
  EXPECT_EQ(GetRequiredAttribute(Root.Node, "a"), Variant("1"));
  EXPECT_EQ(ErrorOf([&] { GetRequiredAttribute(Root.Node, "zz"); }), "XMLPr: XML node \"R\" has no attribute \"zz\"");
}

TEST(NXMLUtils, ChildValues) {
  TXMLRoot Root = LoadXMLRoot("<R><V>42</V><E></E><M>a<b/></M><C><![CDATA[c]]></C></R>");
  Variant Value;
  EXPECT_TRUE(FindChildValue(Root.Node, "v", Value));
  EXPECT_EQ(Value, Variant("42"));
  // An empty element counts as found with a null value, so the return value is what tells it from
  // a missing one.
  EXPECT_TRUE(FindChildValue(Root.Node, "E", Value));
  EXPECT_TRUE(Value.IsNull());
  EXPECT_FALSE(FindChildValue(Root.Node, "none", Value));
  EXPECT_TRUE(Value.IsNull());
  // M holds text and an element, so it has no single value and raises an error instead of
  // returning "a".
  EXPECT_EQ(ErrorOf([&] { FindChildValue(Root.Node, "M", Value); }), "Element \"M\" does not contain a single text node");
  std::string Text;
  EXPECT_TRUE(FindChildValueStr(Root.Node, "E", Text));
  EXPECT_EQ(Text, "");
}

TEST(NXMLUtils, SetChildCDataCreatesThenReplaces) {
  TXMLRoot Root = LoadXMLRoot("<R><T>text</T><M><![CDATA[a]]><![CDATA[b]]></M></R>");
  SetChildCData(Root.Node, "NEW", Variant("value"));
  EXPECT_NE(Serialise(Root.Node).find("<NEW><![CDATA[value]]></NEW>"), std::string::npos);
  // The lookup ignores case, so "new" hits the existing NEW, which keeps its spelling and gets no
  // sibling.
  SetChildCData(Root.Node, "new", Variant("second"));
  EXPECT_NE(Serialise(Root.Node).find("<NEW><![CDATA[second]]></NEW>"), std::string::npos);
  // A lone text node stays and the section follows it; the CDATA still reads back exactly.
  SetChildCData(Root.Node, "T", Variant("v"));
  EXPECT_EQ(VarToStr(GetChildCData(Root.Node, "T")), "v");
  EXPECT_NE(Serialise(Root.Node).find("<T>text<![CDATA[v]]></T>"), std::string::npos);
  // Several children are replaced by one section.
  SetChildCData(Root.Node, "M", Variant(7));
  EXPECT_NE(Serialise(Root.Node).find("<M><![CDATA[7]]></M>"), std::string::npos);
  EXPECT_TRUE(GetChildCData(Root.Node, "absent").IsNull());
}

TEST(NXMLUtils, ChildElementsSkipsTextAndComments) {
  pugi::xml_document Document;
  // By default pugixml drops comments while parsing; without this flag there would be none to
  // skip.
  Document.load_string("<R>text<A/><!--c--><B/></R>", pugi::parse_default | pugi::parse_comments);
  std::string Names;
  for (pugi::xml_node E : ChildElements(Document.document_element())) Names += E.name();
  EXPECT_EQ(Names, "AB");
  // The first child is the text node, which has no children, so the loop adds nothing to Names.
  for (pugi::xml_node E : ChildElements(Document.document_element().first_child())) Names += E.name();
  EXPECT_EQ(Names, "AB");
  TXMLChildNodeEnumeration Enumeration = ChildElements(Document.document_element());
  TXMLChildNodeEnumerator Enumerator = Enumeration.GetEnumerator();
  EXPECT_TRUE(Enumerator.MoveNext());
  EXPECT_TRUE(Enumerator.MoveNext());
  EXPECT_FALSE(Enumerator.MoveNext());
  // Moving past the end again must stay false and leave Current as an empty node.
  EXPECT_FALSE(Enumerator.MoveNext());
  EXPECT_FALSE(Enumerator.Current());
}

TEST(NXMLUtils, ReadXMLTextDecodesOutsideCData) {
  struct Case {
    const char* Text;
    size_t Start;
    const char* Value;
    size_t End;
  };
  // Reading stops at a tag or at the end of the text, and End is the offset reached: "ab<tag>"
  // stops at 2. Entities inside CDATA stay as written. The "A" is a separate literal because \xBFA
  // would be read as one hex escape.
  const Case Cases[] = {
      {"&lt;b&gt;&amp;&quot;&#65;</x>", 0, "<b>&\"A", 25},
      {"<![CDATA[&lt;]]>tail</x>", 0, "&lt;tail", 20},
      {"ab<tag>", 0, "ab", 2},
      {"&#128512;", 0, "\xF0\x9F\x98\x80", 9},
      {"&#x10FFFF;&#0000065;", 0, "\xF4\x8F\xBF\xBF" "A", 20},
      {"xyz", 1, "yz", 3},
  };
  for (const Case& C : Cases) {
    size_t Pos = C.Start;
    std::string Value;
    ReadXMLText(C.Text, Pos, Value);
    EXPECT_EQ(Value, C.Value) << C.Text;
    EXPECT_EQ(Pos, C.End) << C.Text;
  }
  // A number of any length past the last code point is refused like any other.
  for (const char* Bad : {"a&amp", "<![CDATA[open", "&unknown;", "&#1114112;", "&#x110000;",
                          "&#99999999999999999999999;", "&#xFFFFFFFFFFFFFFFFFFFF;"}) {
    size_t Pos = 0;
    std::string Value;
    // 1114112 is 0x110000, one past the last code point. The longest numbers exceed 64 bits, where
    // a wrapped sum could pass for a valid character.
    EXPECT_EQ(ErrorOf([&] { ReadXMLText(Bad, Pos, Value); }), "Invalid XML format") << Bad;
  }
}

TEST(NXMLUtils, StringExtractors) {
  std::string Value = "old";
  // The closing tag is missing, so nothing is extracted and the old value is cleared.
  EXPECT_FALSE(TryExtractVal("<id>5", "<id>", "</id>", Value));
  EXPECT_EQ(Value, "");
  EXPECT_TRUE(TryExtractVal("x<id>5</id><id>6</id>", "<id>", "</id>", Value));
  EXPECT_EQ(Value, "5");
  EXPECT_EQ(ExtractIntVal("<n>-17</n>", "<n>", "</n>"), -17);
  EXPECT_EQ(ErrorOf([] { ExtractVal("none", "<n>", "</n>"); }), "XMLPr.ExtractVal:\rXML format error!");
  EXPECT_THROW(ExtractIntVal("<n>x</n>", "<n>", "</n>"), EConvertError);

  EXPECT_TRUE(ExtractCDataVal("<v><![CDATA[1]]><![CDATA[2]]></v>", "v", Value));
  EXPECT_EQ(Value, "12");
  // The first v has no CDATA section and is passed over; in the second, the text after the section
  // is decoded and appended, giving "1" plus "&".
  EXPECT_TRUE(ExtractCDataVal("<a><v>x</v><v><![CDATA[1]]>&amp;</v>", "v", Value));
  EXPECT_EQ(Value, "1&");
  EXPECT_FALSE(ExtractCDataVal("<v>12</v>", "v", Value));
  // Once a section has been found, a wrong or missing closing tag is an error, not a plain false.
  EXPECT_EQ(ErrorOf([&] { ExtractCDataVal("<v><![CDATA[1]]></w>", "v", Value); }), "Invalid XML format");
  EXPECT_EQ(ErrorOf([&] { ExtractCDataVal("<v><![CDATA[1]]>", "v", Value); }), "Invalid XML format");
}

}  // namespace
