/*
 * Builds the task's XML and derives the expected answer by parsing that text again and editing its
 * attributes; both use one raw serializer, so callers can compare answers byte for byte.
 */
#include "EchoTask.h"

#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "common/TrustCode.h"

namespace {

// The payload of the task: the task comes to 300 bytes with its attributes.
constexpr size_t EchoTextSize = 210;

std::string Written(pugi::xml_node ARoot) {
  std::ostringstream Out;
  ARoot.print(Out, "", pugi::format_raw);
  return Out.str();
}

}  // namespace

std::string EchoTask(bool AZipResult) {
  pugi::xml_document Doc;
  pugi::xml_node Root = Doc.append_child("ECHO");
  Root.append_attribute("action") = "echo";
  std::string Text;
  // The letters repeat every 26: index 26 is 'a' again and the last, 209, is 'b'.
  for (size_t I = 0; I < EchoTextSize; ++I) Text += static_cast<char>('a' + I % 26);
  Root.append_attribute("text") = Text.c_str();
  // Computed before zip_result is appended, so the flag is not part of what is signed.
  Root.append_attribute("TRUST_CODE") = TaskTrustCode(Root).c_str();
  Root.append_attribute("zip_result") = AZipResult ? "1" : "0";
  return Written(Root);
}

std::string EchoAnswer(const std::string& ATask) {
  pugi::xml_document Doc;
  if (!Doc.load_string(ATask.c_str()) || !Doc.document_element())
    throw std::runtime_error("not an XML task: " + ATask);
  pugi::xml_node Root = Doc.document_element();
  Root.remove_attribute("TRUST_CODE");
  // Appended last, giving the order action, text, zip_result, echoed, which a byte comparison
  // depends on.
  Root.append_attribute("echoed") = "1";
  return Written(Root);
}
