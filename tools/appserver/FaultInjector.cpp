#include "FaultInjector.h"

#include <sstream>

#include <pugixml.hpp>

#include "ServerErrors.h"

namespace {

int DefaultCode(TFaultKind AKind) {
  switch (AKind) {
    case TFaultKind::Nerim: return 1234;
    case TFaultKind::Error: return 100;
    case TFaultKind::Fatal: return 500;
    case TFaultKind::Code8: return SessionLostCode;
    case TFaultKind::Task: return 200;
    default: return 0;
  }
}

std::string DefaultText(const TFaultRule& ARule, const std::string& AAction) {
  if (!ARule.Text.empty()) return ARule.Text;
  switch (ARule.Kind) {
    case TFaultKind::Warnings: return "Предупреждение сервера для " + AAction;
    case TFaultKind::Hints: return "Подсказка сервера для " + AAction;
    case TFaultKind::Code8: return "Сессия завершена сервером";
    default: return "Ошибка сервера при выполнении " + AAction;
  }
}

}  // namespace

TFaultInjector::TFaultInjector(std::map<std::string, TFaultRule> ARules) : FRules(std::move(ARules)) {}

std::optional<TFaultRule> TFaultInjector::Take(const std::string& AAction, const std::set<std::string>& AIgnored) {
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FRules.find(AAction);
  if (It == FRules.end() || It->second.Count == 0) return std::nullopt;
  TFaultRule Rule = It->second;
  if (Rule.Code == 0) Rule.Code = DefaultCode(Rule.Kind);
  if (IsFailure(Rule.Kind) && AIgnored.count(std::to_string(Rule.Code)) > 0) return std::nullopt;
  if (It->second.Count > 0) --It->second.Count;
  return Rule;
}

bool TFaultInjector::IsFailure(TFaultKind AKind) {
  return AKind != TFaultKind::Warnings && AKind != TFaultKind::Hints && AKind != TFaultKind::Http500;
}

std::string TFaultInjector::FailureAnswer(const TFaultRule& ARule, const std::string& AAction) {
  std::string Text = DefaultText(ARule, AAction);
  if (ARule.Kind == TFaultKind::Nerim) return NerimAnswer(ARule.Code, Text);
  TServerErrorDoc Error;
  Error.Code = ARule.Code;
  Error.Message = Text;
  Error.AlterMsg = "action " + AAction;
  Error.Ignorable = ARule.Kind == TFaultKind::Error || ARule.Kind == TFaultKind::Task;
  Error.IgnoreParam = AAction;
  return ErrorAnswer(Error);
}

std::string TFaultInjector::AddNote(const std::string& AResult, const TFaultRule& ARule, const std::string& AAction) {
  pugi::xml_document Doc;
  if (!Doc.load_string(AResult.c_str()) || !Doc.document_element()) return AResult;
  bool Warning = ARule.Kind == TFaultKind::Warnings;
  pugi::xml_node Notes = Doc.document_element().append_child(Warning ? "WARNINGS" : "HINTS");
  Notes.append_child(Warning ? "WARNING" : "HINT").text().set(DefaultText(ARule, AAction).c_str());
  std::ostringstream Text;
  Doc.document_element().print(Text, "", pugi::format_raw);
  return Text.str();
}
