// The server's answer documents as the XML layer reads them: the parse of a text
// handed over (which sets long character data on its nodes after parsing a
// shortened text) must give the same document as the plain parse of a copy; the
// string-level readers of values inside documents refuse what they cannot read
// with the system's exception, never otherwise.
#include <string>

#include "FuzzSupport.h"
#include "common/NXMLUtils.h"
#include "common/XMLUtils.h"
#include "platform/SysExceptions.h"

namespace {

// Each byte 0x01 of the input stands for a run of base64 text longer than the
// parse's long-text threshold, so that short inputs reach that path.
std::string Expanded(const std::string& AInput) {
  std::string Text;
  for (char C : AInput) {
    if (C == '\x01')
      Text.append(4100, 'Q');
    else
      Text += C;
  }
  return Text;
}

std::string Serialised(const TXMLRoot& ARoot) { return ARoot ? NodeXMLText(*ARoot.Document) : std::string("-"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > 64 * 1024) return 0;
  std::string Text = Expanded(FuzzText(AData, ASize));

  TXMLRoot Copied = LoadDocumentElement(Text, false);
  TXMLRoot InPlace = LoadDocumentElement(std::string(Text), false);
  // The XML library's parse in place takes a NUL byte for the end of the text where
  // its parse of a copy refuses the document: texts with NUL are compared no further.
  if (Text.find('\0') == std::string::npos) {
    FUZZ_CHECK(static_cast<bool>(Copied) == static_cast<bool>(InPlace));
    FUZZ_CHECK(Serialised(Copied) == Serialised(InPlace));
  }
  if (InPlace && Copied) GetCDataText(InPlace.Node);

  try {
    std::string Text;
    if (InPlace) FindChildValueStr(InPlace.Node, "FILE", Text);
  } catch (const Exception&) {
    // "Element "FILE" does not contain a single text node"
  }
  try {
    TXMLRoot Root = LoadXMLRoot(Text);
    Variant Value;
    FindAttribute(Root.Node, "action", Value);
    for (pugi::xml_node Child : ChildElements(Root.Node)) GetChildCData(Child, "MESSAGE");
  } catch (const Exception&) {
    // a text that is not a document is refused
  }

  try {
    size_t Pos = Text.find('>');
    std::string Value;
    if (Pos != std::string::npos) {
      ++Pos;
      ReadXMLText(Text, Pos, Value);
      FUZZ_CHECK(Pos <= Text.size());
    }
    ExtractCDataVal(Text, "MESSAGE", Value);
    ExtractIntVal(Text, "<code>", "</code>");
  } catch (const Exception&) {
    // "Invalid XML format", "XMLPr.ExtractVal", or a value that is no number
  }
  DecodeLineBreakRefs(Text, true);
  return 0;
}
