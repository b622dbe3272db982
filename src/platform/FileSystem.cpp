#include "FileSystem.h"

#include "OSError.h"
#include "PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // AHandle: a file just created, empty.
  explicit TPosixFileWriter(int AHandle) : FHandle(AHandle) {}
  ~TPosixFileWriter() override { close(FHandle); }
  bool Write(const char* AData, size_t ASize) override {
    while (ASize > 0) {
      ssize_t Done = write(FHandle, AData, ASize);
      if (Done < 0 && errno == EINTR) continue;
      if (Done <= 0) return Fail(Done < 0 ? errno : EIO);
      AData += Done;
      FSize += Done;
      ASize -= static_cast<size_t>(Done);
    }
    return true;
  }
  // A file written to its end has its size already: no call for it.
  bool SetSize(int64_t ASize) override {
    if (ASize == FSize) return true;
    if (ftruncate(FHandle, static_cast<off_t>(ASize)) != 0) return Fail(errno);
    FSize = ASize;
    return true;
  }

 private:
  int FHandle;
  int64_t FSize = 0;  // the file's size: what was written, or the size last set
};

TFileSystem* Installed = &PosixFileSystem;
}  // namespace

TFileSystem& FileSystem() { return *Installed; }

TFileSystem* SetFileSystem(TFileSystem* AFileSystem) {
  TFileSystem* Previous = Installed;
  Installed = AFileSystem ? AFileSystem : &PosixFileSystem;
  return Previous;
}

bool TFileSystem::AppendToFile(const std::string& APath, const std::string& AData) {
  std::ofstream File(APath, std::ios::binary | std::ios::app);
  return File && File.write(AData.data(), static_cast<std::streamsize>(AData.size()));
}

std::unique_ptr<TFileWriter> TFileSystem::CreateFileWriter(const std::string& APath) {
  // An exclusive create follows no link; whatever holds the name is removed only
  // when there is something, as the name is most often free.
  auto Create = [&] { return open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); };
  int Handle = Create();
  if (Handle < 0 && errno == EEXIST) {
    if (unlink(APath.c_str()) != 0 && errno != ENOENT) {
      Fail(errno);
      return nullptr;
    }
    Handle = Create();
  }
  if (Handle < 0) {
    Fail(errno);
    return nullptr;
  }
  return std::make_unique<TPosixFileWriter>(Handle);
}

namespace {

// Reads at most AMaxSize + 1 bytes of the descriptor; false with the reason in
// GetLastOSError() when a read fails.
bool ReadUpTo(int AHandle, uint64_t AMaxSize, std::string& AData) {
  constexpr size_t Block = 1 << 16;
  AData.clear();
  for (;;) {
    uint64_t Room = AMaxSize + 1 - AData.size();
    if (Room == 0) return true;
    size_t Used = AData.size();
    AData.resize(Used + static_cast<size_t>(std::min<uint64_t>(Room, Block)));
    ssize_t Read = read(AHandle, AData.data() + Used, AData.size() - Used);
    AData.resize(Used + static_cast<size_t>(std::max<ssize_t>(Read, 0)));
    if (Read < 0 && errno != EINTR) return Fail(errno);
    if (Read == 0) return true;
  }
}

TFileRead FailedRead(int ACode) {
  SetLastOSError(ACode);
  return TFileRead::Failed;
}

// The bytes of an open file, checked again: the name may have been given to
// something else since it was looked at.
TFileRead ReadOpened(int AHandle, uint64_t AMaxSize, std::string& AData) {
  struct stat St {};
  if (fstat(AHandle, &St) != 0) return FailedRead(errno);
  if (!S_ISREG(St.st_mode)) return TFileRead::NotRegular;
  if (static_cast<uint64_t>(St.st_size) > AMaxSize) return TFileRead::TooLarge;
  if (!ReadUpTo(AHandle, AMaxSize, AData)) return TFileRead::Failed;
  return AData.size() > AMaxSize ? TFileRead::TooLarge : TFileRead::Done;
}

}  // namespace

TFileRead TFileSystem::ReadRegularFile(const std::string& APath, uint64_t AMaxSize,
                                       std::string& AData) {
  struct stat St {};
  if (stat(APath.c_str(), &St) != 0) return FailedRead(errno);
  // Opening a device may already do something (a watchdog starts, a tape rewinds).
  if (!S_ISREG(St.st_mode)) return TFileRead::NotRegular;
  int Handle = open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Handle < 0) return FailedRead(errno);
  std::string Bytes;
  TFileRead Result = ReadOpened(Handle, AMaxSize, Bytes);
  int Error = GetLastOSError();
  close(Handle);
  SetLastOSError(Error);
  if (Result == TFileRead::Done) AData.swap(Bytes);
  return Result;
}

bool TFileSystem::CopyMode(const std::string& AFrom, const std::string& ATo) {
  struct stat St {};
  if (stat(AFrom.c_str(), &St) != 0) return Fail(errno);
  return chmod(ATo.c_str(), St.st_mode & 07777) == 0 || Fail(errno);
}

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
    if (IsProgramStart(Start))
      Done = fchmod(Handle, Mode | ((Mode & 0444) >> 2)) == 0;
  }
  int Error = errno;
  close(Handle);
  return Done || Fail(Error);
}
