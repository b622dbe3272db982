/*
 * Turns task texts into signed requests, sends them to the server on loopback and reads the
 * answers back. Process is the usual path: SignTask adds the check value, PostForm encodes and
 * sends the form, and Unpacked undoes any packing, so the caller gets plain text. PostForm and
 * PostRaw open a new connection per call and give the body as received. ErrorCode and ParseAnswer
 * expect text that is already unpacked.
 */
#include "AppServerClient.h"

#include <sstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "common/CompressionUtils.h"
#include "common/Digest.h"
#include "common/TrustCode.h"

std::string FormEncode(const std::string& AText) {
  static const char* Hex = "0123456789ABCDEF";
  std::string Result;
  // Unsigned, so that bytes from 0x80 up neither reach std::isalnum as negative values nor index
  // Hex below zero. Byte 0x2F becomes "%2F": the high half is 2, the low half 15.
  for (unsigned char Char : AText) {
    if (std::isalnum(Char)) {
      Result += static_cast<char>(Char);
    } else {
      Result += '%';
      Result += Hex[Char >> 4];
      Result += Hex[Char & 15];
    }
  }
  return Result;
}

std::string SignTask(const std::string& ATask, bool AZip) {
  pugi::xml_document Doc;
  EXPECT_TRUE(Doc.load_string(ATask.c_str())) << ATask;
  pugi::xml_node Root = Doc.document_element();
  // The right side of the assignment is evaluated first, so TaskTrustCode sees the root before
  // TRUST_CODE or zip_result is added to it.
  Root.append_attribute("TRUST_CODE") = TaskTrustCode(Root).c_str();
  Root.append_attribute("zip_result") = AZip ? "1" : "0";
  std::ostringstream Text;
  Root.print(Text, "", pugi::format_raw);
  return Text.str();
}

std::string Unpacked(const std::string& ABody) {
  std::string Text = ABody;
  DecompressIfMarked(Text);
  return Text;
}

pugi::xml_document ParseAnswer(const std::string& AText) {
  pugi::xml_document Doc;
  Doc.load_string(AText.c_str());
  return Doc;
}

int ErrorCode(const std::string& AAnswer) {
  // -999 also comes back for an "error:" answer whose document has no code attribute.
  if (AAnswer.rfind("error:", 0) != 0) return -999;
  pugi::xml_document Doc = ParseAnswer(AAnswer.substr(6));
  return Doc.document_element().attribute("code").as_int(-999);
}

THttpAnswer TAppServerClient::PostForm(const std::string& AMethod, int64_t ASession,
                                       const std::vector<std::pair<std::string, std::string>>& AFields) const {
  std::string Body = "method=" + FormEncode(AMethod) + "&sessionid=" + std::to_string(ASession);
  for (const auto& [Name, Value] : AFields) Body += "&" + Name + "=" + FormEncode(Value);
  httplib::Client Client("127.0.0.1", FPort);
  auto Result = Client.Post("/", Body, "application/x-www-form-urlencoded;charset=utf-8");
  // No HTTP answer at all gives Status 0, which tests use to prove that the server kept silent or
  // is gone.
  if (!Result) return {};
  return {Result->status, Result->body, Result->get_header_value("Content-Type")};
}

THttpAnswer TAppServerClient::PostRaw(const std::string& AMethod, int64_t ASession, const std::string& ABody) const {
  httplib::Client Client("127.0.0.1", FPort);
  // The body is the bare task here, so method and session travel as headers.
  httplib::Headers Headers = {{"method", AMethod}, {"sessionid", std::to_string(ASession)}};
  auto Result = Client.Post("/", Headers, ABody, "application/octet-stream");
  if (!Result) return {};
  return {Result->status, Result->body, Result->get_header_value("Content-Type")};
}

std::string TAppServerClient::Process(int64_t ASession, const std::string& ATask, bool AZip) const {
  THttpAnswer Answer = PostForm("job_process", ASession, {{"task", SignTask(ATask, AZip)}});
  EXPECT_EQ(Answer.Status, 200) << Answer.Body;
  return Unpacked(Answer.Body);
}

int64_t TAppServerClient::LoginNobody() const {
  std::string Task = "<SESSIONPROVIDER action=\"login\" LOGIN=\"nobody\" PASSWORD=\"ver3:" + MD5Hex("", true) +
                     "\" BUDGET_ID=\"0\" CURDATE=\"2026-12-16\"/>";
  pugi::xml_document Doc = ParseAnswer(Process(0, Task));
  int64_t ID = Doc.document_element().attribute("SESSION_ID").as_llong(0);
  EXPECT_GT(ID, 0);
  return ID;
}
