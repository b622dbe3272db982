// Helpers over the generic DOM node for the server's documents: child elements are
// found without regard to ASCII case, attributes read as null when missing, text
// values travel as CDATA sections. Also string-level readers for values inside
// documents that are never parsed whole (messages prefixed "XMLPr"). Failures are
// plain exceptions with the system's texts. Stateless; any thread may call them.
#pragma once

#include <string>

#include "common/Variants.h"
#include "common/XMLUtils.h"

// The root element of a new, empty document with XML version "1.0".
TXMLRoot NewXMLRoot(const std::string& ARootName);
// The first element among the document's top-level nodes. A text that is not
// well-formed raises the DOM's parse error; one without an element raises
// "XML format error: root not found!" CR CR and the first 100 characters.
TXMLRoot LoadXMLRoot(const std::string& AText);

bool FindChildNode(pugi::xml_node ANode, const std::string& AName, pugi::xml_node& AChild);
// As FindChildNode; raises "XML format error: child node with name "<name>" not found".
pugi::xml_node GetChildNode(pugi::xml_node ANode, const std::string& AName);

// True and the value (text) when present; false and null otherwise.
bool FindAttribute(pugi::xml_node ANode, const std::string& AName, Variant& AValue);
bool FindAttributeStr(pugi::xml_node ANode, const std::string& AName, std::string& AValue);
// True only when present and not empty.
bool FindNonEmptyAttribute(pugi::xml_node ANode, const std::string& AName, std::string& AValue);
// Raises "XMLPr: XML node "<node>" has no attribute "<name>"" when missing.
Variant GetRequiredAttribute(pugi::xml_node ANode, const std::string& AName);
Variant GetAttributeDef(pugi::xml_node ANode, const std::string& AName, const Variant& ADefault);

// The text of the named child element (null when the child is empty); false and null
// without such a child. A child that holds anything but one text node raises
// "Element "<name>" does not contain a single text node".
bool FindChildValue(pugi::xml_node ANode, const std::string& AName, Variant& AValue);
bool FindChildValueStr(pugi::xml_node ANode, const std::string& AName, std::string& AValue);

// The CDATA sections of the named child joined as text; null without such a child.
Variant GetChildCData(pugi::xml_node ANode, const std::string& AName);
// Makes the named child carry the value as a CDATA section; gives that section.
pugi::xml_node SetChildCData(pugi::xml_node ANode, const std::string& AName, const Variant& AValue);

// Walks the element children of a node: for (pugi::xml_node E : ChildElements(N)).
struct TXMLChildNodeEnumeration;

class TXMLChildNodeEnumerator {
 public:
  explicit TXMLChildNodeEnumerator(const TXMLChildNodeEnumeration* AEnumeration) : FEnumeration(AEnumeration) {}
  // Steps to the next element child; false once the walk has ended.
  bool MoveNext();
  pugi::xml_node Current() const { return FCurrentNode; }

  // Range-for support: begin() steps to the first element, end() is the ended walk.
  pugi::xml_node operator*() const { return FCurrentNode; }
  TXMLChildNodeEnumerator& operator++() {
    MoveNext();
    return *this;
  }
  bool operator!=(const TXMLChildNodeEnumerator& AOther) const { return FCanModeNext != AOther.FCanModeNext; }

 private:
  friend struct TXMLChildNodeEnumeration;
  const TXMLChildNodeEnumeration* FEnumeration;
  bool FCanModeNext = true;
  int FIndex = -1;
  bool FChildListTaken = false;
  pugi::xml_node FChildNodes;  // the child at FIndex + 1: the walk's cursor in the list
  pugi::xml_node FCurrentNode;
};

struct TXMLChildNodeEnumeration {
  pugi::xml_node FNode;
  TXMLChildNodeEnumerator GetEnumerator() const { return TXMLChildNodeEnumerator(this); }
  TXMLChildNodeEnumerator begin() const;
  TXMLChildNodeEnumerator end() const;
};

TXMLChildNodeEnumeration ChildElements(pugi::xml_node ANode);

// Reads element content from APos (0-based, moved on) up to the next tag that is not
// a CDATA section, decoding character references outside CDATA; appends to AValue.
// Raises "Invalid XML format" for an unterminated reference or CDATA section.
void ReadXMLText(const std::string& AText, size_t& APos, std::string& AValue);
// The text between the first AOpen and the first AClose after it.
bool TryExtractVal(const std::string& AText, const std::string& AOpen, const std::string& AClose, std::string& AValue);
// As TryExtractVal; raises "XMLPr.ExtractVal:" CR "XML format error!" when not found.
std::string ExtractVal(const std::string& AText, const std::string& AOpen, const std::string& AClose);
int ExtractIntVal(const std::string& AText, const std::string& AOpen, const std::string& AClose);
// The value of the first <tag><![CDATA[...]]></tag>; false when there is no such
// opening. Raises "Invalid XML format" when the closing tag is not where reading stops.
bool ExtractCDataVal(const std::string& AText, const std::string& ATag, std::string& AValue);
