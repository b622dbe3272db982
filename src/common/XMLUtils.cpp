#include "XMLUtils.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/SysExceptions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first byte from AFrom on that ends a run of character data or may keep the
// parser from keeping it as it stands: markup ('<', '>'), a reference ('&'), a byte
// of 0x80 or more, or a control byte up to CR (NUL and CR; also TAB and LF, which the
// caller lets pass). AEnd when there is none. The runs that matter are long (the
// base64 of a file chunk), so they are looked at 64 bytes at a time.
const char* NextSpecial(const char* AFrom, const char* AEnd) {
#if defined(__SSE2__)
  const __m128i Lt = _mm_set1_epi8('<'), Gt = _mm_set1_epi8('>'), Amp = _mm_set1_epi8('&');
  const __m128i AboveCR = _mm_set1_epi8(0x0E);  // signed: bytes of 0x80 and more are below it too
  auto Special = [&](const char* AAt) {
    __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AAt));
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, Lt), _mm_cmpeq_epi8(V, Gt)),
                        _mm_or_si128(_mm_cmpeq_epi8(V, Amp), _mm_cmplt_epi8(V, AboveCR)));
  };
  for (; AEnd - AFrom >= 64; AFrom += 64) {
    __m128i Any = _mm_or_si128(_mm_or_si128(Special(AFrom), Special(AFrom + 16)),
                               _mm_or_si128(Special(AFrom + 32), Special(AFrom + 48)));
    if (_mm_movemask_epi8(Any) != 0) break;
  }
  for (; AEnd - AFrom >= 16; AFrom += 16)
    if (int Mask = _mm_movemask_epi8(Special(AFrom)); Mask != 0) return AFrom + __builtin_ctz(Mask);
#endif
  for (; AFrom < AEnd; ++AFrom) {
    unsigned char C = static_cast<unsigned char>(*AFrom);
    if (C <= 0x0D || C >= 0x80 || C == '<' || C == '>' || C == '&') return AFrom;
  }
  return AEnd;
}

// The character data from a '>' to the next '<' (Open: the end of the text if none):
// where its last part, after any further '>', starts, and whether the parser keeps
// that part as it stands in any encoding that it reads in place: ASCII, with no
// reference, line end or NUL in it to be translated.
struct TRunScan {
  const char* Start = nullptr;
  const char* Open = nullptr;
  bool Kept = true;
};

TRunScan ScanRun(const char* AFrom, const char* AEnd) {
  TRunScan Scan{AFrom, AEnd, true};
  for (const char* At = NextSpecial(AFrom, AEnd); At != AEnd; At = NextSpecial(At + 1, AEnd)) {
    if (*At == '<') {
      Scan.Open = At;
      break;
    }
    if (*At == '>') {
      Scan = {At + 1, AEnd, true};  // only what follows the last '>' can be a text node of its own
    } else if (*At != '\t' && *At != '\n') {
      // This part is not kept; up to the next '<' only a further '>' matters.
      std::string_view Rest(At, static_cast<size_t>(AEnd - At));
      size_t Open = Rest.find('<');
      size_t LastGt = Rest.substr(0, Open).rfind('>');
      if (LastGt == std::string_view::npos)
        return {Scan.Start, Open == std::string_view::npos ? AEnd : At + Open, false};
      At += LastGt;
      Scan = {At + 1, AEnd, true};
    }
  }
  return Scan;
}

// The runs of at least LongTextSize bytes from just after a '>' to the next '<'
// with no '>' in them that the parser keeps as they stand (and that are not only
// white space, which it drops): if such a run is a whole text node, its value is
// the run. Whether it is one (and not, say, the end of a comment) only the parse can
// tell; see ParseShortened.
std::vector<TLongText> FindLongTexts(std::string_view AText) {
  const char* Begin = AText.data();
  const char* End = Begin + AText.size();
  std::vector<TLongText> Runs;
  for (size_t Close = AText.find('>'); Close != std::string_view::npos;) {
    TRunScan Run = ScanRun(Begin + Close + 1, End);
    if (Run.Open == End) break;
    std::string_view Text(Run.Start, static_cast<size_t>(Run.Open - Run.Start));
    if (Run.Kept && Text.size() >= LongTextSize && Text.find_first_not_of(" \t\n") != std::string_view::npos)
      Runs.push_back({static_cast<size_t>(Run.Start - Begin), Text.size(), 0});
    Close = AText.find('>', static_cast<size_t>(Run.Open - Begin));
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
