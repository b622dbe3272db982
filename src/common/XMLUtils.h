// Small stateless helpers over the XML DOM (pugixml) for documents whose element
// names are compared exactly: loading a document element, walking same-named
// siblings, reading CDATA texts, and decoding line-break references. Failures are
// plain exceptions with the system's texts. Any thread may call them; a document
// belongs to one thread at a time.
#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

// An element together with the document that owns it, so that it can be handed
// around and outlive the function that parsed it. Empty when there is no element.
struct TXMLRoot {
  std::shared_ptr<pugi::xml_document> Document;
  pugi::xml_node Node;

  explicit operator bool() const { return static_cast<bool>(Node); }
  pugi::xml_node* operator->() { return &Node; }
  const pugi::xml_node* operator->() const { return &Node; }
};

// Parses the text into a new document and gives its document element. With ARaise a
// text without one raises "Error loading XML:" CR LF <reason>; without it, an empty
// result.
TXMLRoot LoadDocumentElement(const std::string& AText, bool ARaise = true);
// The same for a text handed over: it is parsed where it lies and kept with the
// document, so that a large text is not copied first.
TXMLRoot LoadDocumentElement(std::string&& AText, bool ARaise = true);

// The element (or document) serialised without indentation or declaration.
std::string NodeXMLText(const pugi::xml_node& ANode);

// The first child element with exactly this name, or none.
pugi::xml_node FindChildElement(pugi::xml_node AElement, const std::string& AName);
// The first child that is an element, of any name, or none.
pugi::xml_node FirstChildElement(pugi::xml_node AElement);
// The next following sibling element with the same name, or none.
pugi::xml_node NextSiblingElement(pugi::xml_node AElement);

// The texts of all CDATA-section children, joined in order.
std::string GetCDataText(pugi::xml_node ANode);
// GetCDataText of the first descendant element with this tag name, or "".
std::string GetTagCDataText(pugi::xml_node AElement, const std::string& ATagName);

// "&#13;" is dropped and "&#10;" becomes CR LF (ACRLF) or LF; nothing else changes.
// A text without either reference comes back as it is.
std::string DecodeLineBreakRefs(std::string AText, bool ACRLF);
