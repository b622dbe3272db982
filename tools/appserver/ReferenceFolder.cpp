#include "ReferenceFolder.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "ServerErrors.h"
#include "common/NSysUtils.h"
#include "common/XMLUtils.h"
#include "settings/Updater_Params.h"
#include "update/FileMasks.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitParts(const std::string& AText) {
  std::vector<std::string> Parts;
  std::string Part;
  for (char Char : AText) {
    if (Char == '\\' || Char == '/') {
      Parts.push_back(Part);
      Part.clear();
    } else {
      Part += Char;
    }
  }
  Parts.push_back(Part);
  return Parts;
}

pugi::xml_node ChildNoCase(pugi::xml_node AParent, const char* AName) {
  for (pugi::xml_node Child = AParent.first_child(); Child; Child = Child.next_sibling())
    if (Child.type() == pugi::node_element && SameText(Child.name(), AName)) return Child;
  return {};
}

void AddMask(std::vector<std::string>& AMasks, const std::string& AMask) {
  if (AMask.empty()) return;
  for (const std::string& Known : AMasks)
    if (SameText(Known, AMask)) return;
  AMasks.push_back(AMask);
}

// The first entry of AFolder whose name equals APart without regard to case; empty
// when none.
std::string MatchPartNoCase(const fs::path& AFolder, const std::string& APart) {
  std::error_code Error;
  for (const fs::directory_entry& Entry : fs::directory_iterator(AFolder, Error)) {
    std::string Name = Entry.path().filename().string();
    if (SameText(Name, APart)) return Name;
  }
  return {};
}

[[noreturn]] void RefuseName(const std::string& AName) {
  throw EServerRefusal(BadRequestCode, "Недопустимое имя файла: " + AName);
}

void CheckRequestedName(const std::string& AName) {
  if (AName.empty() || AName[0] == '/' || AName.rfind("\\\\", 0) == 0) RefuseName(AName);
  if (AName.find(':') != std::string::npos || AName.find('\0') != std::string::npos) RefuseName(AName);
  for (const std::string& Part : SplitParts(AName))
    if (Part == "..") RefuseName(AName);
}

}  // namespace

bool KeyMatchesMasks(const std::string& AKey, const std::vector<std::string>& AMasks) {
  std::vector<std::string> KeyParts = SplitParts(AKey);
  for (const std::string& Mask : AMasks) {
    std::vector<std::string> MaskParts = SplitParts(NormalizePath(Mask));
    if (MaskParts.size() != KeyParts.size()) continue;
    bool Matches = true;
    for (size_t I = 0; I < KeyParts.size() && Matches; ++I) Matches = TFileMask(MaskParts[I]).Matches(KeyParts[I]);
    if (Matches) return true;
  }
  return false;
}

TReferenceFolder::TReferenceFolder(const std::string& ARoot, const std::string& AResourceDescription)
    : FRoot(fs::canonical(ARoot).string()),
      FResourceDescription(AResourceDescription.empty() ? BuildDefaultResData() : AResourceDescription) {
  LoadDocumentElement(FResourceDescription);  // a description that does not parse stops the start
}

std::vector<std::string> TReferenceFolder::ResourceMasks(const std::vector<std::string>& ANames) const {
  TXMLRoot Doc = LoadDocumentElement(FResourceDescription);
  std::vector<std::string> Masks;
  pugi::xml_node Container = ChildNoCase(Doc.Node, "RESOURCE");
  for (pugi::xml_node Res = Container.child("RESOURCE"); Res; Res = Res.next_sibling("RESOURCE")) {
    bool Wanted = false;
    for (const std::string& Name : ANames) Wanted = Wanted || SameText(Name, Res.attribute("NAME").value());
    if (!Wanted) continue;
    for (pugi::xml_node Item : ChildNoCase(Res, "ITEM").children())
      if (Item.type() == pugi::node_element) AddMask(Masks, Item.attribute("PATH").value());
  }
  return Masks;
}

std::unique_ptr<TFilesList> TReferenceFolder::Catalogue(const std::vector<std::string>& AMasks) const {
  auto List = std::make_unique<TFilesList>();
  List->BuildFileList(AMasks, FRoot);
  // The files of a folder share the look at its parts: below a plain folder only
  // the file itself is looked at, and only a link is resolved in full.
  std::unordered_map<std::string, bool> PlainFolders;
  for (int I = List->Count() - 1; I >= 0; --I) {
    const TFileInfo& Info = *List->GetData(I);
    auto [Folder, New] = PlainFolders.try_emplace(Info.Path());
    if (New) Folder->second = Info.Path() == FRoot || IsPlainBelowRoot(Info.Path());
    std::string Path = Info.GetFullPath();
    std::error_code Error;
    fs::file_type Type = fs::symlink_status(Path, Error).type();
    bool Plain = Folder->second && !Error && Type != fs::file_type::symlink && Type != fs::file_type::not_found;
    if (!Plain && !IsInside(Path)) List->Delete(I);
  }
  return List;
}

// Whether each part of the path below the root is there and no link, nor "." or
// "..": then the path stays inside without a resolution of the parts above.
bool TReferenceFolder::IsPlainBelowRoot(const std::string& APath) const {
  if (APath.size() <= FRoot.size() + 1 || APath.compare(0, FRoot.size(), FRoot) != 0 || APath[FRoot.size()] != '/')
    return false;
  for (size_t Start = FRoot.size() + 1; Start <= APath.size();) {
    size_t End = std::min(APath.find('/', Start), APath.size());
    std::string_view Part(APath.data() + Start, End - Start);
    if (Part.empty() || Part == "." || Part == "..") return false;
    std::error_code Error;
    fs::file_type Type = fs::symlink_status(APath.substr(0, End), Error).type();
    if (Error || Type == fs::file_type::symlink || Type == fs::file_type::not_found) return false;
    Start = End + 1;
  }
  return true;
}

bool TReferenceFolder::IsInside(const std::string& APath) const {
  if (IsPlainBelowRoot(APath)) return true;
  std::error_code Error;
  fs::path Real = fs::canonical(APath, Error);
  if (Error) return false;
  std::string Text = Real.string();
  return Text.size() > FRoot.size() && Text.compare(0, FRoot.size(), FRoot) == 0 && Text[FRoot.size()] == '/';
}

// Each part is looked at once, without following a link: a path whose parts all
// exist as they are spelled and none of which is a link stays inside the folder, and
// the last look tells whether it is a regular file. Only a path that took another
// spelling or passes a link is resolved in full to see where it ends.
std::string TReferenceFolder::ResolveFile(const std::string& AName) const {
  CheckRequestedName(AName);
  fs::path Path = FRoot;
  bool Plain = true;
  fs::file_type Type = fs::file_type::directory;
  for (const std::string& Part : SplitParts(AName)) {
    if (Part.empty() || Part == ".") continue;
    std::error_code Error;
    Type = fs::symlink_status(Path / Part, Error).type();
    if (Error || Type == fs::file_type::not_found) {
      std::string Found = MatchPartNoCase(Path, Part);
      if (Found.empty()) throw EServerRefusal(NotFoundCode, "Файл не найден: " + AName);
      Path /= Found;
      Plain = false;
    } else {
      Path /= Part;
      Plain = Plain && Type != fs::file_type::symlink;
    }
  }
  if (!Plain) {
    if (!IsInside(Path.string())) RefuseName(AName);
    std::error_code Error;
    Type = fs::status(Path, Error).type();
  }
  if (Type != fs::file_type::regular) throw EServerRefusal(NotFoundCode, "Файл не найден: " + AName);
  return Path.string();
}
