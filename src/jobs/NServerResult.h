// Server error objects: the errors that a job's result text reports ("error:",
// "exception:", "NERIM-", and failed sub-tasks of a TASK request), their ignore
// parameters, their conversion into ENError, and the registry of handlers by error
// code. Error objects belong to the thread that runs the job's result procedure; the
// registry is filled on the main thread at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/NServerIntf.h"

class TNServerErrorIntf : public INServerError, public std::enable_shared_from_this<TNServerErrorIntf> {
 public:
  struct TIgnoreParam {
    std::string Code;
    std::string Param;
  };

  TNServerErrorIntf(const std::string& ASourceType, const std::string& ASourceData, const std::string& AMessage,
                    int ACode);
  // Parses a prefixed result text ("error:" or "exception:" and an error document).
  // Raises the XML helpers' errors for a document that does not parse or has no
  // root, EConvertError for a "code" that is not an integer.
  static std::shared_ptr<TNServerErrorIntf> CreateFromXML(const std::string& ASource);

  std::string GetSourceType() override { return FSourceType; }
  std::string GetSourceData() override { return FSourceData; }
  std::string GetMessage() override { return FMessage; }
  std::string GetExInfo() override { return FExInfo; }
  std::string GetParams() override { return FParams; }
  int GetCode() override { return FCode; }
  bool GetIgnorable() override { return FIgnorable; }
  bool HasIgnoreParams() override { return !FIgnoreParams.empty(); }
  int GetIgnoreParamCount() override { return static_cast<int>(FIgnoreParams.size()); }
  std::string GetIgnoreParamCode(int AIndex) override { return FIgnoreParams.at(AIndex).Code; }
  std::string GetIgnoreParamValue(int AIndex) override { return FIgnoreParams.at(AIndex).Param; }
  std::string GetErrorDocument() override;
  bool GetHandled() override { return FHandled; }
  void SetHandled(bool AValue) override { FHandled = AValue; }
  void AssignIgnoreParams(const INServerJobPtr& AJob, bool ACodesOnly) override;
  ENError CreateException() override;
  [[noreturn]] void RaiseException() override;
  [[noreturn]] void RaiseUnlessHandled() override;
  void CheckException(std::exception_ptr& AException) override;
  void Handle(const INServerJobPtr& AJob, bool& ARedo, bool ARaise) override;

 private:
  std::string FSourceType;
  std::string FSourceData;
  std::string FMessage;
  std::string FExInfo;
  std::string FParams;
  bool FIgnorable = false;
  std::vector<TIgnoreParam> FIgnoreParams;
  int FCode;
  bool FHandled = false;
};

// The registry of error handlers by code, and the default handler that is offered
// what the handler of the code left unhandled.
class TNServerErrorHandlers {
 public:
  // One handler per code; a second registration raises "Duplicates not allowed".
  static void RegisterHandler(int64_t ACode, TNServerResultHandlerProc AHandler);
  static void SetDefaultHandler(TNServerResultHandlerProc AHandler);
  // Redo := false; the handler of the error's code (widened with its sign), then,
  // while the error is not handled, the default handler.
  static void Handle(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo);
  // Forgets every handler (process end, and tests).
  static void Clear();
};

// The error of a result text; false (and no error) when the text reports none.
bool ParseServerError(const std::string& AText, INServerErrorPtr& AError);
// Checks the job's result for an error: a prefixed result (the job's result text is
// then cleared), or, for a TASK request, the first failed sub-task (the completed
// sub-tasks are removed from the request and the result text becomes the result
// document). True when an error object was produced.
bool CheckJobResult(const INServerJobPtr& AJob, INServerErrorPtr& AError);
// Pairs the request's sub-tasks with the result's children; true when one failed,
// with its error (absent when its result carries no errStr). Removes the sub-tasks
// that completed before it from the request.
bool FindFailedSubtask(pugi::xml_node ATask, pugi::xml_node AResult, INServerErrorPtr& AError);
