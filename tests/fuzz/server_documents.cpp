// The documents of the application server as the job layer and the engines read
// them: job results with errors ("error:", "exception:", "NERIM-") and failed
// sub-tasks, warnings and hints, the job status, the metadata of a data provider,
// and the file instructions and chunks of the compare_files and get_file answers.
// Whatever the server sends is either read or refused with the system's exception.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "common/Base64.h"
#include "common/NXMLUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "jobs/NServerHandlers.h"
#include "jobs/NServerResult.h"
#include "platform/SysExceptions.h"
#include "server/NServerRecords.h"
#include "ui/ScriptedInteraction.h"
#include "ui/UserInteraction.h"

namespace {

std::shared_ptr<TScriptedInteraction> Interaction() {
  static std::shared_ptr<TScriptedInteraction> Scripted = [] {
    auto Installed = std::make_shared<TScriptedInteraction>();
    InstallUserInteraction(Installed);
    return Installed;
  }();
  return Scripted;
}

void ReadErrors(const std::string& AText) {
  INServerErrorPtr Error;
  if (ParseServerError(AText, Error)) {
    Error->GetMessage();
    Error->GetErrorDocument();
    ENError Raised = Error->CreateException();
    FUZZ_CHECK(Raised.Code() == Error->GetCode());
  }
  ENError Plain = ENError::CreateFromServerResult(AText);
  Plain.Msg();
}

void ReadNotes(const std::string& AText) {
  TXMLRoot Root = ProcessResultNotes(std::string(AText));
  if (!Root) return;
  INServerErrorPtr Failed;
  pugi::xml_node Task = FirstChildElement(Root.Node);
  if (Task) FindFailedSubtask(Task, NextSiblingElement(Task) ? NextSiblingElement(Task) : Task, Failed);
}

// The compare_files answer's instructions and the get_file answer's chunk, read
// as the server engine reads them.
void ReadFileAnswer(const std::string& AText) {
  TXMLRoot Root = LoadDocumentElement(std::string(AText), false);
  if (!Root) return;
  Root.Node.find_node([](pugi::xml_node ANode) {
    if (ANode.type() != pugi::node_element || std::string(ANode.name()) != "FILE") return false;
    std::string Action = ANode.attribute("action").value(), Name = ANode.attribute("NAME").value();
    std::string_view Text = ANode.text().get();
    std::string Room(Base64DecodeRoom(Text.size()), '\0');
    size_t Decoded = 0;
    if (DecodeBase64Into(Text, Room.data(), Decoded)) {
      FUZZ_CHECK(Decoded <= Room.size());
      int PartSize = 0;
      TryStrToInt(ANode.parent().attribute("part_size").value(), PartSize);
    }
    return false;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > 256 * 1024) return 0;
  std::string Text = FuzzText(AData, ASize);
  Interaction()->Shown.clear();
  Interaction()->Dialogs.clear();
  auto Refused = [](auto AStep) {
    try {
      AStep();
    } catch (const Exception&) {
      // refused with the system's exception: what the caller reports
    }
  };
  Refused([&] { ReadErrors(Text); });
  Refused([&] { ReadNotes(Text); });
  Refused([&] { ReadFileAnswer(Text); });
  Refused([&] {
    TNServerJobStatus Status;
    ReadJobStatus(Variant(Text), Status);
  });
  Refused([&] {
    TNServerMetadata Metadata;
    Metadata.LoadFromXML(Text);
  });
  return 0;
}
