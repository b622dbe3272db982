// The server failures that flags inject for given actions: each rule fails the
// matching requests (all, or the first few), unless the request asks to ignore the
// rule's code with an ignore_exception element. The injector counts what it has
// injected under its own lock, so any request thread may call it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "AppServerOptions.h"

class TFaultInjector {
 public:
  explicit TFaultInjector(std::map<std::string, TFaultRule> ARules);

  // The rule to apply to a request with this action, its code filled in; none when
  // there is no rule, its count is used up, or AIgnored holds its code.
  std::optional<TFaultRule> Take(const std::string& AAction, const std::set<std::string>& AIgnored);

  // The answer text of a failing kind (Nerim, Error, Fatal, Code8, Task).
  static std::string FailureAnswer(const TFaultRule& ARule, const std::string& AAction);
  // Whether the kind replaces the answer by a failure.
  static bool IsFailure(TFaultKind AKind);
  // Adds a WARNINGS or HINTS note to the root of the result document text.
  static std::string AddNote(const std::string& AResult, const TFaultRule& ARule, const std::string& AAction);

 private:
  std::mutex FLock;
  std::map<std::string, TFaultRule> FRules;  // guarded by FLock (counts change)
};
