/*
 * Builds the failure texts, with pugixml for the ERROR document, and recognises a failure by the
 * prefix of the answer alone.
 */
#include "ServerErrors.h"

#include <cstdio>
#include <sstream>

#include <pugixml.hpp>

namespace {

void AddCData(pugi::xml_node AParent, const char* AName, const std::string& AText) {
  pugi::xml_node Child = AParent.append_child(AName);
  // An empty text still leaves its element in the document, just without a CDATA section.
  if (!AText.empty()) Child.append_child(pugi::node_cdata).set_value(AText.c_str());
}

}  // namespace

std::string ErrorDocumentText(const TServerErrorDoc& AError) {
  pugi::xml_document Doc;
  pugi::xml_node Root = Doc.append_child("ERROR");
  Root.append_attribute("code") = AError.Code;
  AddCData(Root, "MESSAGE", AError.Message);
  AddCData(Root, "ALTERMSG", AError.AlterMsg);
  AddCData(Root, "PARAMS", AError.Params);
  if (AError.Ignorable) {
    pugi::xml_node Ignore = Root.append_child("IGNORE_PARAMS").append_child("IGNORE_PARAMS");
    Ignore.append_attribute("CODE") = std::to_string(AError.Code).c_str();
    Ignore.append_attribute("PARAM") = AError.IgnoreParam.c_str();
  }
  std::ostringstream Text;
  // Printing the node rather than the document leaves out an XML declaration, and the raw format
  // adds no indents or line breaks.
  Root.print(Text, "", pugi::format_raw);
  return Text.str();
}

std::string ErrorAnswer(const TServerErrorDoc& AError) { return "error:" + ErrorDocumentText(AError); }

std::string NerimAnswer(int ACode, const std::string& AText) {
  char Digits[16];
  // The remainder keeps the code to four digits: 7 gives "0007", 12345 gives "2345".
  std::snprintf(Digits, sizeof Digits, "%04d", ACode % 10000);
  return std::string("NERIM-") + Digits + " " + AText;
}

bool IsFailureAnswer(const std::string& AAnswer) {
  return AAnswer.rfind("error:", 0) == 0 || AAnswer.rfind("exception:", 0) == 0 || AAnswer.rfind("NERIM-", 0) == 0;
}
