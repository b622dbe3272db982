#include "XMLUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <string_view>
#include <vector>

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

// Character data of at least this many bytes is set on its node after the parse
// instead of being parsed: the parser looks at every byte of a text on its own,
// which for the base64 of a file chunk costs more than all the rest of the answer.
constexpr size_t LongTextSize = 4096;

// A run of character data in a text handed over, and where its stand-in lies in
// the shortened text that is parsed in its place.
struct TLongText {
  size_t Start = 0;
  size_t Length = 0;
  size_t StandIn = 0;
};

bool OnlyASCII(std::string_view ARun) {
  uint64_t Bits = 0;
  size_t I = 0;
  for (uint64_t Word; I + sizeof Word <= ARun.size(); I += sizeof Word) {
    std::memcpy(&Word, ARun.data() + I, sizeof Word);
    Bits |= Word;
  }
  for (; I < ARun.size(); ++I) Bits |= static_cast<unsigned char>(ARun[I]);
  return (Bits & 0x8080808080808080u) == 0;
}

// Whether the parser keeps the run as it stands in any encoding that it reads in
// place: ASCII, with no reference, line end or NUL in it to be translated, and not
// only white space (which the parser drops).
bool KeptAsItStands(std::string_view ARun) {
  return ARun.find('&') == std::string_view::npos && ARun.find('\r') == std::string_view::npos &&
         ARun.find('\0') == std::string_view::npos && ARun.find_first_not_of(" \t\n") != std::string_view::npos &&
         OnlyASCII(ARun);
}

// The runs of at least LongTextSize bytes from just after a '>' to the next '<'
// with no '>' in them that the parser keeps as they stand: if such a run is a whole
// text node, its value is the run. Whether it is one (and not, say, the end of a
// comment) only the parse can tell; see ParseShortened.
std::vector<TLongText> FindLongTexts(std::string_view AText) {
  constexpr size_t None = std::string_view::npos;
  std::vector<TLongText> Runs;
  for (size_t Close = AText.find('>'); Close != None;) {
    size_t Open = AText.find('<', Close + 1);
    if (Open == None) break;
    if (Open - Close - 1 >= LongTextSize) {
      std::string_view Run = AText.substr(Close + 1, Open - Close - 1);
      // Only what follows the last '>' can be a text node of its own.
      if (Run.find('>') != None) {
        Close += 1 + Run.rfind('>');
        Run = AText.substr(Close + 1, Open - Close - 1);
      }
      if (Run.size() >= LongTextSize && KeptAsItStands(Run)) Runs.push_back({Close + 1, Run.size(), 0});
    }
    Close = AText.find('>', Open);
  }
  return Runs;
}

// The text with each run replaced by a one-character stand-in.
std::string Shortened(const std::string& AText, std::vector<TLongText>& ARuns) {
  std::string Short;
  size_t Copied = 0;
  for (TLongText& Run : ARuns) {
    Short.append(AText, Copied, Run.Start - Copied);
    Run.StandIn = Short.size();
    Short += 'x';
    Copied = Run.Start + Run.Length;
  }
  Short.append(AText, Copied);
  return Short;
}

// Parses AText with its runs left out into AHolder, then sets each run on its
// node. A run is a whole text node exactly when the parse made a text node that
// starts at its stand-in (in place, a node's value points into the text parsed, so
// in document order the runs' nodes come in the order of the runs). False, with
// AHolder to be parsed again, when a run is not.
bool ParseShortened(TDocumentWithText& AHolder, const std::string& AText, std::vector<TLongText>& ARuns,
                    pugi::xml_parse_result& AResult) {
  AHolder.Text = Shortened(AText, ARuns);
  AResult = AHolder.Document.load_buffer_inplace(AHolder.Text.data(), AHolder.Text.size());
  std::vector<pugi::xml_node> Nodes;
  if (AResult)
    AHolder.Document.find_node([&](pugi::xml_node Node) {
      if (Node.type() == pugi::node_pcdata && Node.value() == AHolder.Text.data() + ARuns[Nodes.size()].StandIn)
        Nodes.push_back(Node);
      return Nodes.size() == ARuns.size();  // the search ends with the last run's node
    });
  if (Nodes.size() != ARuns.size()) {
    AHolder.Document.reset();
    return false;
  }
  for (size_t I = 0; I < ARuns.size(); ++I)
    if (!Nodes[I].set_value(AText.data() + ARuns[I].Start, ARuns[I].Length)) throw std::bad_alloc();
  return true;
}

}  // namespace

TXMLRoot LoadDocumentElement(std::string&& AText, bool ARaise) {
  auto Holder = std::make_shared<TDocumentWithText>();
  pugi::xml_parse_result Result;
  std::vector<TLongText> Runs = FindLongTexts(AText);
  if (Runs.empty() || !ParseShortened(*Holder, AText, Runs, Result)) {
    Holder->Text = std::move(AText);
    Result = Holder->Document.load_buffer_inplace(Holder->Text.data(), Holder->Text.size());
  }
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
