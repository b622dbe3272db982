#include "ClientLibraries.h"

#include "common/ClientNames.h"
#include "common/NSysUtils.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/Paths.h"
#include "server/KsComObj.h"
#include "settings/ClientIniParams.h"

namespace {

// One entry of "LibPath": a file mask, its folder relative to the program folder
// unless absolute. Each library found is registered by its full path, so that a mask
// with a folder part registers the files that it found.
void RegisterMask(const std::string& AProgramFolder, const std::string& AEntry) {
  std::string Mask = ToNativePath(NormalizePath(AEntry));
  if (Mask.empty()) return;
  std::string Folder = ExtractFileDir(Mask);
  if (Folder.empty()) Folder = AProgramFolder;
  else if (!IsAbsolutePath(Folder)) Folder = JoinPath(AProgramFolder, Folder);
  RegisterLibraries(Folder, ExtractFileName(Mask));
}

}  // namespace

void RegisterClientLibraries(const std::string& AProgramFolder) {
  std::vector<std::string> Entries;
  if (FileSystem().FileExists(ConnectionIniPath))
    Entries = SplitDelimitedText(Trim(GetConnectionSetting("LibPath")), ';');
  if (Entries.empty()) {
    RegisterLibraries(AProgramFolder, "*.ocx");
    return;
  }
  for (const std::string& Entry : Entries) RegisterMask(AProgramFolder, Entry);
}
