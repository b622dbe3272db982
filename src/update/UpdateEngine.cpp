/*
 * Gives the engines their shared footing: construction reads the client folder and the resource
 * description once, and the instance methods work from those copies. GetResourceMasks turns
 * resource names into file masks by walking the description, while path lookup, updater start and
 * moving aside are static and need no engine. TUpdateProgressScope publishes its window through
 * the global ProgForm, which is null whenever no window is shown.
 */
#include "UpdateEngine.h"

#include <sstream>

#include "app/CommandLine.h"
#include "app/ShellStart.h"
#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "settings/Updater_Params.h"
#include "ui/Prog_Form.h"
#include "ui/UserInteraction.h"
#include "update/ClientPaths.h"
#include "update/UpdaterTransaction.h"

namespace {

// The folder that GetExePath gives instead of the program's own (tests).
std::string ExePathOverride;


bool ContainsText(const std::vector<std::string>& AList, const std::string& AText) {
  for (const std::string& Item : AList)
    if (SameText(Item, AText)) return true;
  return false;
}

}  // namespace

TUpdateEngine::TUpdateEngine() : FExePath(GetExePath()), FResData(UpdaterParams().GetResData()) {
  FResDataElement = LoadDocumentElement(NodeXMLText(FResData.Node), true);
  FResNames = TUpdaterParams::GetResNames(FResData.Node, true);
}

std::string TUpdateEngine::GetExePath() {
  // An empty folder stays empty, since adding a delimiter would turn it into the root folder.
  std::string Folder = ExePathOverride.empty() ? ExtractFileDir(GetModuleFileName()) : ExePathOverride;
  return Folder.empty() || IsPathDelimiter(Folder.back()) ? Folder : Folder + PathDelim;
}

void TUpdateEngine::SetExePathOverride(const std::string& AFolder) { ExePathOverride = AFolder; }

std::string TUpdateEngine::LookupPath(const std::string& APathes, bool ARaiseException) {
  TBusyCursor Busy;
  // With "A;; B" where only B exists, A fails the test, the blank item is skipped and "B" is
  // returned.
  for (const std::string& Item : SplitDelimitedText(APathes, ';')) {
    std::string Trimmed = Trim(Item);
    if (Trimmed.empty()) continue;
    if (FileSystem().DirectoryExists(NativeFolderPath(Trimmed))) return Trimmed;
  }
  std::string Text = "Ни один путь из списка " + APathes + " не доступен. ";
  WriteLog(Text);
  if (ARaiseException) throw ENError(Text, -1);
  return "";
}

void TUpdateEngine::StartUpdater(bool AInteractive, const std::string& AEngineParams) {
  std::string Parameters = CommandLineSwitches().GetSwitchesText();
  AppendWithSeparator(Parameters, "/ROOTPROCESS:" + std::to_string(GetCurrentProcessId()), " ");
  if (!AInteractive) AppendWithSeparator(Parameters, "/UPDATEMODE", " ");
  AppendWithSeparator(Parameters, AEngineParams, " ");
  // Like the shell's open: the new updater reports its own failures.
  ShellOpen(JoinNativePath(GetExePath(), "updater.exe"), Parameters);
}

std::vector<std::string> TUpdateEngine::GetResourceMasks(const std::vector<std::string>& AResNames) const {
  std::vector<std::string> Masks;
  pugi::xml_node Container = GetChildNode(FResData.Node, "RESOURCE");
  for (pugi::xml_node Resource : ChildElements(Container)) {
    std::string Name;
    if (std::string(Resource.name()) != "RESOURCE" || !FindAttributeStr(Resource, "NAME", Name)) continue;
    if (!ContainsText(AResNames, Name)) continue;
    // A requested resource without an ITEM child raises here; resources not asked for were skipped
    // before this check.
    for (pugi::xml_node Item : ChildElements(GetChildNode(Resource, "ITEM"))) {
      std::string Mask;
      // Items "*.dll", "*.DLL" and "*.exe" give "*.dll" and "*.exe": the first spelling is kept.
      if (FindNonEmptyAttribute(Item, "PATH", Mask) && !ContainsText(Masks, Mask)) Masks.push_back(Mask);
    }
  }
  return Masks;
}

void TUpdateEngine::MoveFileAside(const std::string& AFileName) {
  if (FileSystem().FileExists(AFileName)) TUpdaterTransaction::MoveAside(AFileName);
}

TUpdateProgressScope::TUpdateProgressScope(bool AShow, int AMax) {
  // Precedes the early return, so a run without a window finds ProgForm null and skips its status
  // updates.
  ProgForm = nullptr;
  if (!AShow) return;
  FForm = std::make_unique<TProgForm>();
  FForm->SetCaption("Обновление файлов программы");
  if (AMax > 0) FForm->SetMax(AMax);
  FForm->SetStatusText("Процесс обновления..");
  FForm->Show();
  FForm->Repaint();
  // Set last: if a step above throws, ProgForm does not point to the destroyed form.
  ProgForm = FForm.get();
}

TUpdateProgressScope::~TUpdateProgressScope() {
  // Cleared first, so nothing that runs during the form's destruction can reach it through
  // ProgForm.
  ProgForm = nullptr;
  FForm.reset();
}

TClientPathResolver& TUpdateEngine::Resolver() {
  if (!FResolver) NewResolver();
  return *FResolver;
}

// The old resolver is destroyed, so a reference obtained earlier from Resolver() must not be used
// after this call.
void TUpdateEngine::NewResolver() { FResolver = std::make_unique<TClientPathResolver>(FExePath); }
