// The server failures that flags inject for given actions: each rule fails, breaks
// or answers in a hostile way the matching requests (all, or the first few, maybe
// after a number served normally), unless
// the request asks to ignore the rule's code with an ignore_exception element; and
// the abrupt end of the process on the N-th request of an action. The injector counts
// under its own lock, so any request thread may call it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "AppServerOptions.h"

class TFaultInjector {
 public:
  TFaultInjector(std::map<std::string, TFaultRule> ARules, std::map<std::string, int> AExitAfter);

  // The rule to apply to a request with this action, its code filled in; none when
  // there is no rule, its count is used up, or AIgnored holds its code.
  std::optional<TFaultRule> Take(const std::string& AAction, const std::set<std::string>& AIgnored);

  // The answer text of a failing kind (Nerim, Error, Fatal, Code8, Task).
  static std::string FailureAnswer(const TFaultRule& ARule, const std::string& AAction);
  // The answer of the Growing kind, whatever was asked: a full chunk of data that
  // does not end the file.
  static std::string EndlessAnswer(const std::string& AAction);
  // Whether the kind replaces the answer by a failure.
  static bool IsFailure(TFaultKind AKind);
  // Whether the kind is a hostile answer at the HTTP level (silent, slow, endless,
  // hugelength, bomb, redirectloop).
  static bool IsHostile(TFaultKind AKind);
  // The normal result document text changed as a kind that is no failure says: a
  // WARNINGS or HINTS note added to the root, or the answer broken.
  static std::string Alter(const std::string& AResult, const TFaultRule& ARule, const std::string& AAction);

  // Counts a request with this action; true when it is the one on which the
  // process must end.
  bool CountExit(const std::string& AAction);

 private:
  std::mutex FLock;
  std::map<std::string, TFaultRule> FRules;  // guarded by FLock (counts change)
  std::map<std::string, int> FExitAfter;     // guarded by FLock; requests left
};
