/*
 * Wraps pugixml trees in lookups that build on one another: readers and writers of a named child
 * go through FindChildNode, and the Variant attribute readers through FindAttribute. GetChildNode,
 * GetRequiredAttribute and ExtractVal turn a failed lookup into an exception. A second group scans
 * raw text without building a tree: ExtractCDataVal finds the place and leaves decoding to
 * ReadXMLText, which hands references to AppendReference. The element walk keeps its own cursor,
 * moved by MoveNext.
 */
#include "NXMLUtils.h"

#include "platform/SysExceptions.h"

namespace {

// Folds only A-Z, so bytes of non-ASCII letters must match exactly. Both names must end together:
// "Row" equals "ROW" but not "Rows".
bool SameNameIgnoringCase(const char* A, const std::string& B) {
  size_t I = 0;
  for (; A[I] && I < B.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X += 32;
    if (Y >= 'A' && Y <= 'Z') Y += 32;
    if (X != Y) return false;
  }
  return A[I] == 0 && I == B.size();
}

// The first N characters (code points) of UTF-8 text.
std::string Utf8Prefix(const std::string& AText, size_t ACount) {
  size_t Pos = 0;
  for (size_t Chars = 0; Pos < AText.size() && Chars < ACount; ++Chars) {
    // Steps over the lead byte, then over its continuation bytes (10xxxxxx), so the cut never
    // falls inside a character.
    ++Pos;
    while (Pos < AText.size() && (static_cast<unsigned char>(AText[Pos]) & 0xC0) == 0x80) ++Pos;
  }
  return AText.substr(0, Pos);
}

void AppendUtf8(std::string& AText, unsigned long ACode) {
  if (ACode < 0x80) {
    AText += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AText += static_cast<char>(0xC0 | (ACode >> 6));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    AText += static_cast<char>(0xE0 | (ACode >> 12));
    AText += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AText += static_cast<char>(0xF0 | (ACode >> 18));
    AText += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AText += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

[[noreturn]] void RaiseInvalidXML() { throw Exception("Invalid XML format"); }

// Decodes one character reference (the text between '&' and ';').
void AppendReference(const std::string& AName, std::string& AValue) {
  // The comma expression has type void, which lets a void function append and return in one
  // statement. These names match in lower case only.
  if (AName == "amp") return AValue.append("&"), void();
  if (AName == "lt") return AValue.append("<"), void();
  if (AName == "gt") return AValue.append(">"), void();
  if (AName == "quot") return AValue.append("\""), void();
  if (AName == "apos") return AValue.append("'"), void();
  if (AName.size() >= 2 && AName[0] == '#') {
    bool Hex = AName[1] == 'x' || AName[1] == 'X';
    std::string Digits = AName.substr(Hex ? 2 : 1);
    // The arithmetic below relies on this check: it takes each character as a valid digit of the
    // base. "#x" alone leaves no digits and is refused.
    if (!Digits.empty() && Digits.find_first_not_of(Hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
      // Read digit by digit and stopped past the last code point, so that a number
      // of any length is refused as out of range (it is not a conversion failure).
      unsigned long Code = 0;
      for (char C : Digits) {
        // Setting bit 0x20 lowers a letter, so 'F' and 'f' both give 15; "#x41" thus adds up to 4
        // * 16 + 1 = 65, an "A".
        int Digit = C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10;
        Code = Code * (Hex ? 16 : 10) + static_cast<unsigned long>(Digit);
        if (Code > 0x10FFFF) break;
      }
      if (Code <= 0x10FFFF) return AppendUtf8(AValue, Code);
    }
  }
  RaiseInvalidXML();  // unknown named reference or a number out of range
}

}  // namespace

TXMLRoot NewXMLRoot(const std::string& ARootName) {
  auto Document = std::make_shared<pugi::xml_document>();
  Document->append_child(pugi::node_declaration).append_attribute("version") = "1.0";
  pugi::xml_node Root = Document->append_child(ARootName.c_str());
  // A pugixml node is only a handle into its document, so the document is handed out together with
  // the root to keep it alive.
  return {Document, Root};
}

TXMLRoot LoadXMLRoot(const std::string& AText) {
  auto Document = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result Result = Document->load_buffer(AText.data(), AText.size());
  // A text without an element is let through here, so that it reaches the "root not found" message
  // below, which quotes the start of the text.
  if (!Result && Result.status != pugi::status_no_document_element)
    throw Exception(std::string(Result.description()) + " at offset " + std::to_string(Result.offset));
  for (pugi::xml_node Node = Document->first_child(); Node; Node = Node.next_sibling())
    if (Node.type() == pugi::node_element) return {Document, Node};
  throw Exception("XML format error: root not found!\r\r" + Utf8Prefix(AText, 100));
}

bool FindChildNode(pugi::xml_node ANode, const std::string& AName, pugi::xml_node& AChild) {
  for (pugi::xml_node Child = ANode.first_child(); Child; Child = Child.next_sibling())
    if (Child.type() == pugi::node_element && SameNameIgnoringCase(Child.name(), AName)) {
      AChild = Child;
      return true;
    }
  // Clears whatever handle the caller passed in, so a failed search can't leave an older node
  // behind.
  AChild = pugi::xml_node();
  return false;
}

pugi::xml_node GetChildNode(pugi::xml_node ANode, const std::string& AName) {
  pugi::xml_node Child;
  if (!FindChildNode(ANode, AName, Child))
    throw Exception("XML format error: child node with name \"" + AName + "\" not found");
  return Child;
}

bool FindAttribute(pugi::xml_node ANode, const std::string& AName, Variant& AValue) {
  // pugixml compares attribute names exactly, so case matters here, unlike for child elements.
  pugi::xml_attribute Attribute = ANode.attribute(AName.c_str());
  AValue = Attribute ? Variant(std::string(Attribute.value())) : Variant::Null();
  return static_cast<bool>(Attribute);
}

bool FindAttributeStr(pugi::xml_node ANode, const std::string& AName, std::string& AValue) {
  pugi::xml_attribute Attribute = ANode.attribute(AName.c_str());
  AValue = Attribute ? Attribute.value() : "";
  return static_cast<bool>(Attribute);
}

bool FindNonEmptyAttribute(pugi::xml_node ANode, const std::string& AName, std::string& AValue) {
  return FindAttributeStr(ANode, AName, AValue) && !AValue.empty();
}

Variant GetRequiredAttribute(pugi::xml_node ANode, const std::string& AName) {
  Variant Value;
  if (!FindAttribute(ANode, AName, Value))
    throw Exception("XMLPr: XML node \"" + std::string(ANode.name()) + "\" has no attribute \"" + AName + "\"");
  return Value;
}

Variant GetAttributeDef(pugi::xml_node ANode, const std::string& AName, const Variant& ADefault) {
  Variant Value;
  // The default stands in for a missing attribute only; one that is present but empty still gives
  // its own empty text.
  return FindAttribute(ANode, AName, Value) ? Value : ADefault;
}

bool FindChildValue(pugi::xml_node ANode, const std::string& AName, Variant& AValue) {
  pugi::xml_node Child;
  AValue = Variant::Null();
  if (!FindChildNode(ANode, AName, Child)) return false;
  pugi::xml_node First = Child.first_child();
  if (!First) return true;  // an empty child reads as null
  // A lone CDATA section raises too, since its type is not node_pcdata; GetChildCData is the
  // reader for those.
  if (First.next_sibling() || First.type() != pugi::node_pcdata)
    throw Exception("Element \"" + std::string(Child.name()) + "\" does not contain a single text node");
  AValue = std::string(First.value());
  return true;
}

// The result, not the text, tells a missing child from an empty one: both reach VarToStr as null.
bool FindChildValueStr(pugi::xml_node ANode, const std::string& AName, std::string& AValue) {
  Variant Value;
  bool Found = FindChildValue(ANode, AName, Value);
  AValue = VarToStr(Value);
  return Found;
}

Variant GetChildCData(pugi::xml_node ANode, const std::string& AName) {
  pugi::xml_node Child;
  if (!FindChildNode(ANode, AName, Child)) return Variant::Null();
  return GetCDataText(Child);
}

pugi::xml_node SetChildCData(pugi::xml_node ANode, const std::string& AName, const Variant& AValue) {
  std::string Text = VarToStr(AValue);
  pugi::xml_node Child;
  if (FindChildNode(ANode, AName, Child)) {
    pugi::xml_node Only = Child.first_child();
    bool ExactlyOne = Only && !Only.next_sibling();
    // A lone CDATA section is rewritten in place, so handles to it stay valid.
    if (ExactlyOne && Only.type() == pugi::node_cdata) {
      Only.set_value(Text.c_str());
      return Only;
    }
    if (!ExactlyOne)
      while (Child.first_child()) Child.remove_child(Child.first_child());
  } else {
    // A new child takes the spelling of AName; one found above keeps its own.
    Child = ANode.append_child(AName.c_str());
  }
  pugi::xml_node Section = Child.append_child(pugi::node_cdata);
  Section.set_value(Text.c_str());
  return Section;
}

bool TXMLChildNodeEnumerator::MoveNext() {
  if (!FCanModeNext) return false;
  if (!FChildListTaken) {
    // The list is taken on the first step, not at construction, so the enumeration must still
    // exist by then.
    FChildNodes = FEnumeration->FNode.first_child();
    FChildListTaken = true;
  }
  for (; FChildNodes; FChildNodes = FChildNodes.next_sibling()) {
    ++FIndex;
    if (FChildNodes.type() == pugi::node_element) {
      FCurrentNode = FChildNodes;
      // The cursor moves on before the element is handed out, so the loop body may remove the
      // current node, but not the sibling that the cursor now rests on.
      FChildNodes = FChildNodes.next_sibling();
      return true;
    }
  }
  FCurrentNode = pugi::xml_node();
  // This flag is all that operator!= compares; clearing it makes the walk equal to end().
  FCanModeNext = false;
  return false;
}

// Takes the first step because operator* only returns the current node. Without element children
// that step ends the walk, and the loop body never runs.
TXMLChildNodeEnumerator TXMLChildNodeEnumeration::begin() const {
  TXMLChildNodeEnumerator Enumerator(this);
  Enumerator.MoveNext();
  return Enumerator;
}

TXMLChildNodeEnumerator TXMLChildNodeEnumeration::end() const {
  TXMLChildNodeEnumerator Enumerator(this);
  Enumerator.FCanModeNext = false;
  return Enumerator;
}

TXMLChildNodeEnumeration ChildElements(pugi::xml_node ANode) { return TXMLChildNodeEnumeration{ANode}; }

// From the start of "a&lt;<![CDATA[b]]></t>" it appends "a<b" and leaves APos on the '<' of
// "</t>". The end of the text also stops it, without an error. When it raises, AValue keeps what
// was decoded so far.
void ReadXMLText(const std::string& AText, size_t& APos, std::string& AValue) {
  while (APos < AText.size()) {
    char C = AText[APos];
    if (C == '&') {
      size_t End = AText.find(';', APos + 1);
      if (End == std::string::npos) RaiseInvalidXML();
      AppendReference(AText.substr(APos + 1, End - APos - 1), AValue);
      APos = End + 1;
    } else if (C != '<') {
      AValue += C;
      ++APos;
    } else if (AText.compare(APos, 9, "<![CDATA[") == 0) {
      // The search begins after the 9 characters of the opening mark, so an empty section yields
      // empty text.
      size_t End = AText.find("]]>", APos + 9);
      if (End == std::string::npos) RaiseInvalidXML();
      AValue.append(AText, APos + 9, End - APos - 9);
      APos = End + 3;
    } else {
      return;  // a tag: reading stops on its '<'
    }
  }
}

bool TryExtractVal(const std::string& AText, const std::string& AOpen, const std::string& AClose, std::string& AValue) {
  AValue.clear();
  size_t Start = AText.find(AOpen);
  if (Start == std::string::npos) return false;
  // For "<a>5</a>" with the marks "<a>" and "</a>", Start moves from 0 to 3 and End is 4, which
  // gives "5". The text is returned undecoded.
  Start += AOpen.size();
  size_t End = AText.find(AClose, Start);
  if (End == std::string::npos) return false;
  AValue = AText.substr(Start, End - Start);
  return true;
}

std::string ExtractVal(const std::string& AText, const std::string& AOpen, const std::string& AClose) {
  std::string Value;
  if (!TryExtractVal(AText, AOpen, AClose, Value)) throw Exception("XMLPr.ExtractVal:\rXML format error!");
  return Value;
}

int ExtractIntVal(const std::string& AText, const std::string& AOpen, const std::string& AClose) {
  return StrToInt(ExtractVal(AText, AOpen, AClose));
}

bool ExtractCDataVal(const std::string& AText, const std::string& ATag, std::string& AValue) {
  std::string Opening = "<" + ATag + ">";
  size_t Pos = AText.find(Opening + "<![CDATA[");
  if (Pos == std::string::npos) return false;
  // Skips the tag but not the CDATA mark, which ReadXMLText has to see for itself.
  Pos += Opening.size();
  // ReadXMLText appends, so old content must go first. When the opening is not found, AValue stays
  // untouched.
  AValue.clear();
  ReadXMLText(AText, Pos, AValue);
  // The 3 counts "</" and ">". Any text or further sections before the closing tag have already
  // been joined to the value.
  if (AText.compare(Pos, ATag.size() + 3, "</" + ATag + ">") != 0) RaiseInvalidXML();
  return true;
}
