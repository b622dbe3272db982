// The test's side of the request protocol: form and raw posts to the peer server on
// loopback, signed task documents, and the reading of answers. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

struct THttpAnswer {
  int Status = 0;
  std::string Body;         // as received
  std::string ContentType;
};

class TAppServerClient {
 public:
  explicit TAppServerClient(int APort) : FPort(APort) {}

  THttpAnswer PostForm(const std::string& AMethod, int64_t ASession,
                       const std::vector<std::pair<std::string, std::string>>& AFields) const;
  THttpAnswer PostRaw(const std::string& AMethod, int64_t ASession, const std::string& ABody) const;
  // job_process of a task (signed here) as a form; the answer unpacked.
  std::string Process(int64_t ASession, const std::string& ATask, bool AZip = false) const;
  // Opens the anonymous session; fails the test when no SESSION_ID comes.
  int64_t LoginNobody() const;

 private:
  int FPort;
};

// Percent-encodes every byte but ASCII letters and digits.
std::string FormEncode(const std::string& AText);
// The task with TRUST_CODE (the client's check value) and zip_result set.
std::string SignTask(const std::string& ATask, bool AZip = false);
// The body unpacked when it carries the marker.
std::string Unpacked(const std::string& ABody);
// The document of an answer; an empty document when it does not parse.
pugi::xml_document ParseAnswer(const std::string& AText);
// The "code" of an "error:" answer; -999 when the answer is not one.
int ErrorCode(const std::string& AAnswer);
