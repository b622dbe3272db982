/*
 * Checks the hex form of MD5Hex and the code that TaskTrustCode derives from a task element. The
 * expected code is the MD5 of the element name followed directly by the action value.
 */
#include <gtest/gtest.h>

#include "common/Digest.h"
#include "common/NXMLUtils.h"
#include "common/TrustCode.h"

namespace {

TEST(Digest, MD5OfKnownTexts) {
  EXPECT_EQ(MD5Hex("", true), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5Hex("abc", false), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(TrustCode, DependsOnTheNameAndTheSelectedAttributesOnly) {
  TXMLRoot Base = LoadXMLRoot("<CLIENTUPDATE action=\"get_file\" NAME=\"a.dll\"/>");
  std::string Code = TaskTrustCode(Base.Node);
  EXPECT_EQ(Code, MD5Hex("CLIENTUPDATEget_file", false));
  struct Case {
    const char* Task;
    bool Same;
  };
  // Each task is compared with the base code: NAME, timeout, attribute order and child elements
  // leave it alone, while the element name, action, ref_name and providerName change it.
  const Case Cases[] = {
      {"<CLIENTUPDATE action=\"get_file\" NAME=\"b.dll\" timeout=\"1000\"/>", true},
      {"<CLIENTUPDATE NAME=\"a.dll\" action=\"get_file\"><X/></CLIENTUPDATE>", true},
      {"<CLIENTUPDATE action=\"compare_files\" NAME=\"a.dll\"/>", false},
      {"<CLIENTUPDATES action=\"get_file\" NAME=\"a.dll\"/>", false},
      {"<CLIENTUPDATE action=\"get_file\" ref_name=\"R\"/>", false},
      {"<CLIENTUPDATE action=\"get_file\" providerName=\"P\"/>", false},
  };
  for (const Case& C : Cases) EXPECT_EQ(TaskTrustCode(LoadXMLRoot(C.Task).Node) == Code, C.Same) << C.Task;
}

}  // namespace
