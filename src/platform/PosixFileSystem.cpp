#include "PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string_view>

#include "OSError.h"
#include "SysExceptions.h"

namespace {

bool Fail(int ACode = errno) {
  SetLastOSError(ACode);
  return false;
}

// Closes a descriptor when it goes out of scope.
struct TFd {
  int Fd = -1;
  explicit TFd(int AFd) : Fd(AFd) {}
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

TSearchRec FromStat(const std::string& AName, const struct stat& St) {
  TSearchRec Rec;
  Rec.Name = AName;
  Rec.IsDirectory = S_ISDIR(St.st_mode);
  Rec.Hidden = !AName.empty() && AName[0] == '.';
  Rec.ReadOnly = (St.st_mode & S_IWUSR) == 0;
  Rec.Size = Rec.IsDirectory ? 0 : static_cast<int64_t>(St.st_size);
  Rec.LastWrite = UnixTimeToLocal(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
  return Rec;
}

// Copies every byte from one descriptor to another, in the kernel where it can.
bool CopyBytes(int AIn, int AOut) {
  for (;;) {
    ssize_t Copied = copy_file_range(AIn, nullptr, AOut, nullptr, 1 << 30, 0);
    if (Copied == 0) return true;
    if (Copied > 0) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return Fail();
    break;  // this pair of file systems cannot do it: copy through a buffer
  }
  std::unique_ptr<char[]> Buffer(new char[1 << 20]);
  for (;;) {
    ssize_t Read = read(AIn, Buffer.get(), 1 << 20);
    if (Read == 0) return true;
    if (Read < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    for (ssize_t Done = 0; Done < Read;) {
      ssize_t Written = write(AOut, Buffer.get() + Done, static_cast<size_t>(Read - Done));
      if (Written < 0) {
        if (errno == EINTR) continue;
        return Fail();
      }
      Done += Written;
    }
  }
}

// Calls AEach with every entry of the folder but "." and ".."; a failing read
// raises EOSError.
template <class TEach>
void ForEachEntry(DIR* ADir, const std::string& APath, TEach AEach) {
  for (;;) {
    errno = 0;
    dirent* Entry = readdir(ADir);
    if (!Entry) {
      if (errno != 0) RaiseOSError(errno, APath);
      return;
    }
    std::string_view Name = Entry->d_name;
    if (Name != "." && Name != "..") AEach(Entry->d_name);
  }
}

}  // namespace

bool TPosixFileSystem::FileExists(const std::string& APath) {
  struct stat St {};
  return stat(APath.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

bool TPosixFileSystem::DirectoryExists(const std::string& APath) {
  struct stat St {};
  return stat(APath.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool TPosixFileSystem::ForceDirectories(const std::string& APath) {
  if (APath.empty()) return Fail(ENOENT);
  if (DirectoryExists(APath)) return true;
  for (size_t Pos = APath.find('/', 1);; Pos = APath.find('/', Pos + 1)) {
    std::string Part = APath.substr(0, Pos);
    if (!Part.empty() && mkdir(Part.c_str(), 0777) != 0 && errno != EEXIST) return Fail();
    if (Pos == std::string::npos) break;
  }
  return DirectoryExists(APath) || Fail(ENOTDIR);
}

std::vector<TSearchRec> TPosixFileSystem::ListFolder(const std::string& APath) {
  return ListMatching(APath, [](const std::string&) { return true; });
}

std::vector<TSearchRec> TPosixFileSystem::ListMatching(const std::string& APath,
                                                       const std::function<bool(const std::string&)>& AWanted) {
  std::unique_ptr<DIR, int (*)(DIR*)> Dir(opendir(APath.c_str()), closedir);
  if (!Dir) RaiseOSError(errno, APath);
  std::vector<TSearchRec> Result;
  ForEachEntry(Dir.get(), APath, [&](const char* AName) {
    std::string Name = AName;
    if (!AWanted(Name)) return;
    struct stat St {};
    // A link is described by what it points to; a dangling one by itself. Only an
    // entry that vanished since it was listed is left out: any other failure to
    // describe an entry fails the listing, so that no file is taken for missing.
    if (fstatat(dirfd(Dir.get()), AName, &St, 0) != 0) {
      if (errno != ENOENT && errno != ELOOP) RaiseOSError(errno, APath + "/" + Name);
      if (fstatat(dirfd(Dir.get()), AName, &St, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        RaiseOSError(errno, APath + "/" + Name);
      }
    }
    Result.push_back(FromStat(Name, St));
  });
  return Result;
}

std::vector<std::string> TPosixFileSystem::ListNames(const std::string& APath) {
  std::vector<std::string> Names;
  std::unique_ptr<DIR, int (*)(DIR*)> Dir(opendir(APath.c_str()), closedir);
  if (!Dir) {
    if (errno == ENOENT || errno == ENOTDIR) return Names;
    RaiseOSError(errno, APath);
  }
  ForEachEntry(Dir.get(), APath, [&](const char* AName) { Names.emplace_back(AName); });
  return Names;
}

bool TPosixFileSystem::GetFileInfo(const std::string& APath, TSearchRec& AInfo) {
  struct stat St {};
  if (stat(APath.c_str(), &St) != 0) return Fail();
  size_t Slash = APath.find_last_of('/');
  AInfo = FromStat(Slash == std::string::npos ? APath : APath.substr(Slash + 1), St);
  return true;
}

TFileKind TPosixFileSystem::GetFileKind(const std::string& APath, TSearchRec* AInfo) {
  struct stat St {};
  if (lstat(APath.c_str(), &St) != 0) return TFileKind::None;
  if (AInfo) *AInfo = FromStat(APath.substr(APath.find_last_of('/') + 1), St);
  if (S_ISREG(St.st_mode)) return TFileKind::Regular;
  return S_ISDIR(St.st_mode) ? TFileKind::Directory : TFileKind::Other;
}

bool TPosixFileSystem::RenameReplace(const std::string& AFrom, const std::string& ATo) {
  return rename(AFrom.c_str(), ATo.c_str()) == 0 || Fail();
}

bool TPosixFileSystem::LinkFile(const std::string& AFrom, const std::string& ATo) {
  return link(AFrom.c_str(), ATo.c_str()) == 0 || Fail();
}

bool TPosixFileSystem::SyncWritten(const std::vector<std::string>& AFiles, const std::vector<std::string>& AFolders) {
  // syncfs writes everything of a file system at once, the listed files among it;
  // a file needs a look of its own only when no listed folder holds it.
  std::set<dev_t> Synced;
  auto SyncOf = [&](const std::string& APath, int AFlags) {
    struct stat St {};
    // A folder on a file system synced already needs no opening.
    if ((AFlags & O_DIRECTORY) && stat(APath.c_str(), &St) == 0 && S_ISDIR(St.st_mode) && Synced.count(St.st_dev))
      return true;
    TFd Fd(open(APath.c_str(), O_RDONLY | O_CLOEXEC | AFlags));
    if (Fd.Fd < 0 || fstat(Fd.Fd, &St) != 0) return Fail();
    if (!Synced.insert(St.st_dev).second) return true;
    return syncfs(Fd.Fd) == 0 || Fail();
  };
  std::set<std::string> Folders(AFolders.begin(), AFolders.end());
  for (const std::string& Folder : Folders)
    if (!SyncOf(Folder, O_DIRECTORY)) return false;
  for (const std::string& File : AFiles) {
    size_t Slash = File.find_last_of('/');
    if (Slash != std::string::npos && Folders.count(File.substr(0, Slash))) continue;
    if (!SyncOf(File, O_NOFOLLOW)) return false;
  }
  return true;
}

bool TPosixFileSystem::RenameNoReplace(const std::string& AFrom, const std::string& ATo) {
  if (renameat2(AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return Fail();
  // The file system does not know the flag: a hard link cannot replace either.
  if (link(AFrom.c_str(), ATo.c_str()) != 0) return Fail();
  if (unlink(AFrom.c_str()) != 0) {
    int Code = errno;
    unlink(ATo.c_str());
    return Fail(Code);
  }
  return true;
}

bool TPosixFileSystem::CopyFile(const std::string& AFrom, const std::string& ATo, bool AFailIfExists) {
  TFd In(open(AFrom.c_str(), O_RDONLY | O_CLOEXEC));
  if (In.Fd < 0) return Fail();
  struct stat St {};
  if (fstat(In.Fd, &St) != 0) return Fail();
  if (S_ISDIR(St.st_mode)) return Fail(EISDIR);
  if (!AFailIfExists && unlink(ATo.c_str()) != 0 && errno != ENOENT) return Fail();
  TFd Out(open(ATo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, St.st_mode & 07777));
  if (Out.Fd < 0) return Fail();
  if (!CopyBytes(In.Fd, Out.Fd)) return false;
  // A source written to while it was copied gives a torn copy.
  struct stat After {};
  if (fstat(In.Fd, &After) != 0) return Fail();
  if (After.st_size != St.st_size || After.st_mtim.tv_sec != St.st_mtim.tv_sec ||
      After.st_mtim.tv_nsec != St.st_mtim.tv_nsec)
    return Fail(EBUSY);
  if (fchmod(Out.Fd, St.st_mode & 07777) != 0) return Fail();
  timespec Times[2] = {{0, UTIME_OMIT}, St.st_mtim};
  if (futimens(Out.Fd, Times) != 0) return Fail();
  // The copy's data starts on its way to the disk now, so that a later sync of it
  // mostly finds it written (a hint: its failure changes nothing).
  sync_file_range(Out.Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

bool TPosixFileSystem::SetFileTime(const std::string& APath, const TSystemTime& ALocal) {
  TSystemTime Even = ALocal;
  Even.Second -= Even.Second % 2;
  Even.Millisecond = 0;
  timespec Times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(LocalToUnixTime(Even)), 0}};
  if (utimensat(AT_FDCWD, APath.c_str(), Times, AT_SYMLINK_NOFOLLOW) != 0) return Fail();
  return true;
}

bool TPosixFileSystem::SetReadOnly(const std::string& APath, bool AReadOnly) {
  struct stat St {};
  if (lstat(APath.c_str(), &St) != 0) return Fail();
  // A link has no permissions of its own; changing them would change the file it
  // points to, which may lie anywhere.
  if (S_ISLNK(St.st_mode)) return true;
  mode_t Mode = AReadOnly ? (St.st_mode & ~mode_t(0222)) : (St.st_mode | S_IWUSR);
  if (chmod(APath.c_str(), Mode & 07777) != 0) return Fail();
  return true;
}

bool TPosixFileSystem::DeleteFile(const std::string& APath) {
  if (DirectoryExists(APath)) return Fail(EISDIR);
  return unlink(APath.c_str()) == 0 || Fail();
}

bool TPosixFileSystem::RemoveDir(const std::string& APath) {
  return rmdir(APath.c_str()) == 0 || Fail();
}

bool TPosixFileSystem::AppendToFile(const std::string& APath, const std::string& AData) {
  TFd File(open(APath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (File.Fd < 0) return Fail();
  for (size_t Done = 0; Done < AData.size();) {
    ssize_t Written = write(File.Fd, AData.data() + Done, AData.size() - Done);
    if (Written < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    Done += static_cast<size_t>(Written);
  }
  return true;
}
