#include "FileSystem.h"

#include "OSError.h"
#include "PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace {
TPosixFileSystem PosixFileSystem;

bool Fail(int ACode) {
  SetLastOSError(ACode);
  return false;
}

class TPosixFileWriter : public TFileWriter {
 public:
  explicit TPosixFileWriter(int AHandle) : FHandle(AHandle) {}
  ~TPosixFileWriter() override { close(FHandle); }
  bool Write(const char* AData, size_t ASize) override {
    while (ASize > 0) {
      ssize_t Done = write(FHandle, AData, ASize);
      if (Done < 0 && errno == EINTR) continue;
      if (Done <= 0) return Fail(Done < 0 ? errno : EIO);
      AData += Done;
      ASize -= static_cast<size_t>(Done);
    }
    return true;
  }
  bool SetSize(int64_t ASize) override { return ftruncate(FHandle, static_cast<off_t>(ASize)) == 0 || Fail(errno); }

 private:
  int FHandle;
};

TFileSystem* Installed = &PosixFileSystem;
}  // namespace

TFileSystem& FileSystem() { return *Installed; }

TFileSystem* SetFileSystem(TFileSystem* AFileSystem) {
  TFileSystem* Previous = Installed;
  Installed = AFileSystem ? AFileSystem : &PosixFileSystem;
  return Previous;
}

std::vector<TSearchRec> TFileSystem::ListMatching(const std::string& APath,
                                                  const std::function<bool(const std::string&)>& AWanted) {
  std::vector<TSearchRec> Entries = ListFolder(APath);
  std::erase_if(Entries, [&](const TSearchRec& ARec) { return !AWanted(ARec.Name); });
  return Entries;
}

std::vector<std::string> TFileSystem::ListNames(const std::string& APath) {
  std::vector<std::string> Names;
  if (!DirectoryExists(APath)) return Names;  // a folder not made yet has no names
  for (TSearchRec& Rec : ListFolder(APath)) Names.push_back(std::move(Rec.Name));
  return Names;
}

bool TFileSystem::AppendToFile(const std::string& APath, const std::string& AData) {
  std::ofstream File(APath, std::ios::binary | std::ios::app);
  return File && File.write(AData.data(), static_cast<std::streamsize>(AData.size()));
}

std::unique_ptr<TFileWriter> TFileSystem::CreateFileWriter(const std::string& APath) {
  if (unlink(APath.c_str()) != 0 && errno != ENOENT) {
    Fail(errno);
    return nullptr;
  }
  int Handle = open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (Handle < 0) {
    Fail(errno);
    return nullptr;
  }
  return std::make_unique<TPosixFileWriter>(Handle);
}

bool TFileSystem::CopyMode(const std::string& AFrom, const std::string& ATo) {
  struct stat St {};
  if (stat(AFrom.c_str(), &St) != 0) return Fail(errno);
  return chmod(ATo.c_str(), St.st_mode & 07777) == 0 || Fail(errno);
}

// A program of this system starts with an ELF header or "#!".
bool TFileSystem::MakeProgramExecutable(const std::string& APath) {
  int Handle = open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) return Fail(errno);
  char Head[4] = {};
  ssize_t Read = read(Handle, Head, sizeof Head);
  struct stat St {};
  bool Done = Read >= 0 && fstat(Handle, &St) == 0;
  if (Done) {
    std::string_view Start(Head, static_cast<size_t>(Read));
    mode_t Mode = St.st_mode & 07777;
    if (Start.starts_with("\x7f" "ELF") || Start.starts_with("#!"))
      Done = fchmod(Handle, Mode | ((Mode & 0444) >> 2)) == 0;
  }
  int Error = errno;
  close(Handle);
  return Done || Fail(Error);
}
