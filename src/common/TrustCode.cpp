#include "TrustCode.h"

#include "common/Digest.h"

std::string TaskTrustCode(pugi::xml_node ATask) {
  // Texts in memory are UTF-8 already, so the text is hashed as it is.
  std::string Text = ATask.name();
  for (const char* Name : TrustCodeAttributes) Text += ATask.attribute(Name).value();
  return MD5Hex(Text, false);
}
