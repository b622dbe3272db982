// ENError, the one exception class of the failures that the system reports: a code
// (-1 for local failures), the user message, details, parameters, ignore parameters
// and the raw server response it was built from. Also the ignore parameters through
// which a repeated job asks the server to ignore an error. An ENError belongs to the
// thread that raised it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/SysExceptions.h"

// The code with which the transports report an unreachable application server.
constexpr int E_ABORT = static_cast<int>(0x80004004u);

struct TIgnoreParam {
  std::string Code;
  std::string Param;
};

class TIgnoreParams : public std::vector<TIgnoreParam> {
 public:
  // Appends the entries of AData's IGNORE_PARAMS child; false when it has none.
  bool Load(pugi::xml_node AData);
  // Appends <ignore_exception id="ACode"/> to the task element and gives it.
  static pugi::xml_node AssignParam(pugi::xml_node ATaskData, const std::string& ACode);
  // As above, with param="AParam" as well.
  static pugi::xml_node AssignParam(pugi::xml_node ATaskData, const std::string& ACode, const std::string& AParam);
};

class ENError : public Exception {
 public:
  // Exception message ASource, message AMsg, details AInfo, code ACode.
  ENError(const std::string& ASource, const std::string& AMsg, const std::string& AInfo, int ACode);
  // Message and details, code -1.
  ENError(const std::string& AMsg, const std::string& AInfo);
  // Takes a flat error text apart: message, "<ALTERMSG>" details, "<EXINFO>" parameters.
  ENError(const std::string& AMsg, int ACode);
  // Builds from a raw server response: an error document, or a plain text.
  static ENError CreateFromServerResult(const std::string& AMsg);

  const char* ClassName() const override { return "ENError"; }

  int Code() const { return FCode; }
  // The message for the user; the exception message when none was given.
  const std::string& Msg() const { return FMsg.empty() ? Message() : FMsg; }
  const std::string& Info() const { return FInfo; }
  const std::string& AlterMsg() const { return FInfo; }
  const std::string& Params() const { return FParams; }
  void SetParams(const std::string& AParams) { FParams = AParams; }
  bool Ignorable() const { return FIgnorable; }
  const TIgnoreParams* IgnoreParams() const { return FIgnoreParams.get(); }
  const std::string& ResponseData() const { return FResponseData; }
  bool IsServerConnectionInvalid() const { return FCode == E_ABORT; }

  void AddIgnoreParam(const std::string& ACode, const std::string& AParam);
  // Writes one ignore_exception element per ignore parameter with a code (without
  // "param" when ACodeOnly), or one with the error's own code when none was written.
  // Does nothing when the error has no ignore parameter list.
  void AssignIgnoreParams(pugi::xml_node ATaskData, bool ACodeOnly) const;

 private:
  int FCode = -1;
  std::string FMsg;
  std::string FInfo;
  std::string FParams;
  // Shared between copies of a thrown error; copied before one of them changes it.
  std::shared_ptr<TIgnoreParams> FIgnoreParams;
  bool FIgnorable = false;
  std::string FResponseData;
};

// The user text of any error: Msg of an ENError, otherwise the message.
std::string GetErrorText(const std::exception& AError);
