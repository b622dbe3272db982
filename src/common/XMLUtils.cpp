#include "XMLUtils.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/SysExceptions.h"

namespace {

// A document parsed in place together with the text it was parsed from (its names
// and values point into the text).
struct TDocumentWithText {
  std::string Text;
  pugi::xml_document Document;
};

TXMLRoot DocumentElement(std::shared_ptr<pugi::xml_document> ADocument, const pugi::xml_parse_result& AResult,
                         bool ARaise) {
  pugi::xml_node Element = AResult ? ADocument->document_element() : pugi::xml_node();
  if (!Element && ARaise) {
    if (AResult.status != pugi::status_ok) throw Exception(std::string("Error loading XML:\r\n") + AResult.description());
    throw Exception("Error loading XML");
  }
  if (!Element) return {};
  return {std::move(ADocument), Element};
}

}  // namespace

TXMLRoot LoadDocumentElement(std::string&& AText, bool ARaise) {
  auto Holder = std::make_shared<TDocumentWithText>();
  Holder->Text = std::move(AText);
  pugi::xml_parse_result Result = Holder->Document.load_buffer_inplace(Holder->Text.data(), Holder->Text.size());
  // The document shares the holder's life, so the text lives as long as the document.
  return DocumentElement(std::shared_ptr<pugi::xml_document>(Holder, &Holder->Document), Result, ARaise);
}

TXMLRoot LoadDocumentElement(const std::string& AText, bool ARaise) {
  auto Document = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result Result = Document->load_buffer(AText.data(), AText.size());
  return DocumentElement(std::move(Document), Result, ARaise);
}

std::string NodeXMLText(const pugi::xml_node& ANode) {
  std::ostringstream Out;
  ANode.print(Out, "", pugi::format_raw);
  return Out.str();
}

pugi::xml_node FindChildElement(pugi::xml_node AElement, const std::string& AName) {
  for (pugi::xml_node Child = AElement.first_child(); Child; Child = Child.next_sibling())
    if (Child.type() == pugi::node_element && AName == Child.name()) return Child;
  return {};
}

pugi::xml_node FirstChildElement(pugi::xml_node AElement) {
  for (pugi::xml_node Child = AElement.first_child(); Child; Child = Child.next_sibling())
    if (Child.type() == pugi::node_element) return Child;
  return {};
}

pugi::xml_node NextSiblingElement(pugi::xml_node AElement) {
  if (!AElement) return {};
  for (pugi::xml_node Next = AElement.next_sibling(); Next; Next = Next.next_sibling())
    if (Next.type() == pugi::node_element && std::strcmp(Next.name(), AElement.name()) == 0) return Next;
  return {};
}

std::string GetCDataText(pugi::xml_node ANode) {
  std::string Text;
  for (pugi::xml_node Child = ANode.first_child(); Child; Child = Child.next_sibling())
    if (Child.type() == pugi::node_cdata) Text += Child.value();
  return Text;
}

std::string GetTagCDataText(pugi::xml_node AElement, const std::string& ATagName) {
  pugi::xml_node Found = AElement.find_node([&](pugi::xml_node N) {
    return N.type() == pugi::node_element && ATagName == N.name();
  });
  return Found ? GetCDataText(Found) : std::string();
}

std::string DecodeLineBreakRefs(std::string AText, bool ACRLF) {
  size_t CR = AText.find("&#13;"), LF = AText.find("&#10;");
  size_t First = std::min(CR, LF);
  if (First == std::string::npos) return AText;
  std::string Result;
  Result.reserve(AText.size() + AText.size() / 5);
  Result.append(AText, 0, First);
  for (size_t I = First; I < AText.size();) {
    if (AText.compare(I, 5, "&#13;") == 0) {
      I += 5;
    } else if (AText.compare(I, 5, "&#10;") == 0) {
      Result += ACRLF ? "\r\n" : "\n";
      I += 5;
    } else {
      Result += AText[I++];
    }
  }
  return Result;
}
