#include "FileSystem.h"

#include "PosixFileSystem.h"

namespace {
TPosixFileSystem PosixFileSystem;
TFileSystem* Installed = &PosixFileSystem;
}  // namespace

TFileSystem& FileSystem() { return *Installed; }

TFileSystem* SetFileSystem(TFileSystem* AFileSystem) {
  TFileSystem* Previous = Installed;
  Installed = AFileSystem ? AFileSystem : &PosixFileSystem;
  return Previous;
}

bool DeleteFileForced(const std::string& APath) {
  FileSystem().SetReadOnly(APath, false);  // a failure shows in the delete below
  return FileSystem().DeleteFile(APath);
}
