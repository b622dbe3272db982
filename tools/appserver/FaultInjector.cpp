/*
 * Decides whether a request meets an injected fault and makes the text which that fault calls for.
 * Take and CountExit hold the changing part: they use up counters under FLock. The static methods
 * keep no counts and only classify kinds or build text. Take gives out a copy of the rule with its
 * code filled in; FailureAnswer turns such a rule into an error answer, while Alter applies it to
 * the normal result.
 */
#include "FaultInjector.h"

#include <sstream>

#include <pugixml.hpp>

#include "ServerErrors.h"
#include "common/Base64.h"

namespace {

// Used when a rule's code is 0, which therefore means "not given". Kinds that are no failure keep
// 0.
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

// Prints the root element alone, so an XML declaration is dropped, and raw, so no white space is
// added.
std::string Serialise(const pugi::xml_document& ADoc) {
  std::ostringstream Text;
  ADoc.document_element().print(Text, "", pugi::format_raw);
  return Text.str();
}

void AddNote(pugi::xml_node ARoot, const TFaultRule& ARule, const std::string& AAction) {
  bool Warning = ARule.Kind == TFaultKind::Warnings;
  pugi::xml_node Notes = ARoot.append_child(Warning ? "WARNINGS" : "HINTS");
  Notes.append_child(Warning ? "WARNING" : "HINT").text().set(DefaultText(ARule, AAction).c_str());
}

// append_attribute would add a second attribute of the same name, so an existing one is reused and
// overwritten.
pugi::xml_attribute Attribute(pugi::xml_node ANode, const char* AName) {
  pugi::xml_attribute Attr = ANode.attribute(AName);
  return Attr ? Attr : ANode.append_attribute(AName);
}

void RemoveFileElements(pugi::xml_node ARoot) {
  // The search starts again from the root after each removal, because the node found is gone by
  // then. It reaches FILE elements at any depth and ends when find_node gives an empty node.
  while (pugi::xml_node File = ARoot.find_node([](pugi::xml_node ANode) {
           return ANode.type() == pugi::node_element && std::string(ANode.name()) == "FILE";
         }))
    File.parent().remove_child(File);
}

}  // namespace

TFaultInjector::TFaultInjector(std::map<std::string, TFaultRule> ARules, std::map<std::string, int> AExitAfter)
    : FRules(std::move(ARules)), FExitAfter(std::move(AExitAfter)) {}

bool TFaultInjector::CountExit(const std::string& AAction) {
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FExitAfter.find(AAction);
  // A start value of 3 goes 2, 1, 0 and gives true on the third request; later requests go below
  // zero and give false.
  return It != FExitAfter.end() && --It->second == 0;
}

std::optional<TFaultRule> TFaultInjector::Take(const std::string& AAction, const std::set<std::string>& AIgnored) {
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FRules.find(AAction);
  if (It == FRules.end() || It->second.Count == 0) return std::nullopt;
  // After is used up before Count is touched: with After 2 and Count 1, two requests are served
  // normally, the third gets the fault and later ones are normal again.
  if (It->second.After > 0) {
    --It->second.After;
    return std::nullopt;
  }
  TFaultRule Rule = It->second;
  if (Rule.Code == 0) Rule.Code = DefaultCode(Rule.Kind);
  // The code must be filled in before this test: an Error rule without a code is ignored by "100".
  // An ignored request leaves Count alone, so the fault still waits for the next one.
  if (IsFailure(Rule.Kind) && AIgnored.count(std::to_string(Rule.Code)) > 0) return std::nullopt;
  // A negative Count is not lowered, so such a rule has no limit.
  if (It->second.Count > 0) --It->second.Count;
  return Rule;
}

bool TFaultInjector::IsFailure(TFaultKind AKind) {
  switch (AKind) {
    case TFaultKind::Nerim:
    case TFaultKind::Error:
    case TFaultKind::Fatal:
    case TFaultKind::Code8:
    case TFaultKind::Task: return true;
    default: return false;
  }
}

std::string TFaultInjector::EndlessAnswer(const std::string& AAction) {
  // Encoded once and kept for later calls. The part_size below counts the bytes before encoding.
  static const std::string Chunk = EncodeBase64(std::string(100000, 'g'));
  return "<CLIENTUPDATE action=\"" + AAction + "\" part_size=\"100000\" finished=\"0\"><FILE>" + Chunk +
         "</FILE></CLIENTUPDATE>";
}

bool TFaultInjector::IsHostile(TFaultKind AKind) {
  switch (AKind) {
    case TFaultKind::Silent:
    case TFaultKind::Slow:
    case TFaultKind::Endless:
    case TFaultKind::HugeLength:
    case TFaultKind::Bomb:
    case TFaultKind::RedirectLoop:
      return true;
    default:
      return false;
  }
}

// Expects a rule from Take, since the code is used as it stands. Nerim has its own answer form;
// the other kinds share the error document, where only Error and Task are marked ignorable.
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

std::string TFaultInjector::Alter(const std::string& AResult, const TFaultRule& ARule, const std::string& AAction) {
  // Empty and NotXml replace the answer whatever it holds, so they come before parsing.
  if (ARule.Kind == TFaultKind::Empty) return {};
  if (ARule.Kind == TFaultKind::NotXml) return ARule.Text.empty() ? "not an XML document" : ARule.Text;
  pugi::xml_document Doc;
  // A result that is not XML has nothing to change and passes through as it came.
  if (!Doc.load_string(AResult.c_str()) || !Doc.document_element()) return AResult;
  pugi::xml_node Root = Doc.document_element();
  switch (ARule.Kind) {
    case TFaultKind::Warnings:
    case TFaultKind::Hints: AddNote(Root, ARule, AAction); break;
    // 100 becomes 99; a missing attribute reads as 0 and is added as -1.
    case TFaultKind::BadPartSize: Attribute(Root, "part_size") = Root.attribute("part_size").as_llong() - 1; break;
    case TFaultKind::BadFinished: Attribute(Root, "finished") = "maybe"; break;
    case TFaultKind::Unfinished: Attribute(Root, "finished") = "0"; break;
    case TFaultKind::NoFile: RemoveFileElements(Root); break;
    default: return AResult;
  }
  return Serialise(Doc);
}
