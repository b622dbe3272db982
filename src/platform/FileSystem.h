// The file-system calls of the system, behind one interface so that tests can put in
// a file system that fails a chosen call. Paths are native. Calls that return bool
// leave the reason of a failure in GetLastOSError(). One process-wide instance
// (the POSIX one unless a test installs another); it keeps no state of its own, so
// any thread may use it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SystemTime.h"

// One entry of a folder listing.
struct TSearchRec {
  std::string Name;
  bool IsDirectory = false;
  bool Hidden = false;    // the name begins with a point
  bool ReadOnly = false;  // no owner write bit
  int64_t Size = 0;
  TSystemTime LastWrite;  // local time, truncated to the millisecond
};

// What a path names, links not followed.
enum class TFileKind { None, Regular, Directory, Other /* a symbolic link, a device, a pipe */ };

// The outcome of TFileSystem::ReadRegularFile.
enum class TFileRead {
  Done,
  Failed,      // the file could not be opened or read; the reason in GetLastOSError()
  NotRegular,  // a folder, a pipe, a device or a socket: nothing was read
  TooLarge     // more bytes than allowed: the rest was not read
};

// A file open for writing, closed when destroyed. Calls return false with the
// reason in GetLastOSError().
class TFileWriter {
 public:
  virtual ~TFileWriter() = default;
  // Writes all the bytes at the current end of what was written.
  virtual bool Write(const char* AData, size_t ASize) = 0;
  // Cuts or extends the file to the size.
  virtual bool SetSize(int64_t ASize) = 0;
};

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  virtual bool FileExists(const std::string& APath) = 0;
  virtual bool DirectoryExists(const std::string& APath) = 0;
  // Creates the folder and every missing parent; true when it exists afterwards.
  virtual bool ForceDirectories(const std::string& APath) = 0;
  // Every entry of the folder except "." and "..", hidden ones included, in the
  // order the system gives them. Raises EOSError when the folder cannot be read.
  virtual std::vector<TSearchRec> ListFolder(const std::string& APath) = 0;
  // As ListFolder, but only the entries whose names AWanted accepts, and only those
  // are described (the others cost no look-up of their own). AWanted is asked about
  // every entry but "." and "..", so it also sees every name of the folder.
  virtual std::vector<TSearchRec> ListMatching(const std::string& APath,
                                               const std::function<bool(const std::string&)>& AWanted);
  // The names of the folder's entries (as ListFolder, without describing them);
  // empty when there is no such folder. Raises EOSError when it cannot be read.
  virtual std::vector<std::string> ListNames(const std::string& APath);
  // Describes one file or folder; false when it does not exist.
  virtual bool GetFileInfo(const std::string& APath, TSearchRec& AInfo) = 0;
  // What the path names, links not followed; with AInfo also its description.
  virtual TFileKind GetFileKind(const std::string& APath, TSearchRec* AInfo = nullptr) = 0;
  // Renames without ever replacing an existing target (fails with EEXIST).
  virtual bool RenameNoReplace(const std::string& AFrom, const std::string& ATo) = 0;
  // Renames in one step, replacing an existing target: at every instant the target's
  // name holds either the file it had or the renamed one.
  virtual bool RenameReplace(const std::string& AFrom, const std::string& ATo) = 0;
  // Gives the file AFrom the second name ATo (a hard link), never replacing anything
  // (EEXIST). Fails with EPERM, EXDEV, EMLINK or EOPNOTSUPP where the file system
  // cannot link.
  virtual bool LinkFile(const std::string& AFrom, const std::string& ATo) = 0;
  // Copies the bytes and the permission bits, then gives the copy the source's
  // last-write time. The copy is always a new file made exclusively, so no link is
  // followed: with AFailIfExists an existing target is left alone (EEXIST), else
  // it is removed first. Fails with EBUSY when the source's size or time changed
  // while it was copied (the copy is then torn and stays for the caller).
  virtual bool CopyFile(const std::string& AFrom, const std::string& ATo, bool AFailIfExists) = 0;
  // Makes the data of the files and the entries of the folders durable, so that
  // they survive a power cut (POSIX: one syncfs of each file system that holds the
  // folders, measured faster here than fdatasync of each file).
  virtual bool SyncWritten(const std::vector<std::string>& AFiles, const std::vector<std::string>& AFolders) = 0;
  // Sets the last-write time to a local time with the seconds rounded down to an
  // even number and no fraction (the two-second precision of a FAT date stamp).
  virtual bool SetFileTime(const std::string& APath, const TSystemTime& ALocal) = 0;
  // A symbolic link is left as it is (true): it has no permissions of its own.
  virtual bool SetReadOnly(const std::string& APath, bool AReadOnly) = 0;
  // Deletes a file, or a symbolic link itself; a folder is refused (EISDIR).
  virtual bool DeleteFile(const std::string& APath) = 0;
  virtual bool RemoveDir(const std::string& APath) = 0;
  // Appends the bytes to the file, creating it when missing; the file is open only
  // during the call.
  virtual bool AppendToFile(const std::string& APath, const std::string& AData);
  // Creates the file anew for writing, always exclusively: whatever holds the name
  // (a link included) is removed and the file made again, so nothing is written
  // through a link planted at the name. Null on failure.
  virtual std::unique_ptr<TFileWriter> CreateFileWriter(const std::string& APath);
  // The whole content of a regular file (links followed) of at most AMaxSize bytes.
  // Whatever is no regular file is refused before it is opened, and the file is
  // opened without waiting, so a pipe or a device never blocks the caller nor gives
  // bytes without end; a file larger than AMaxSize, also one that grows past it
  // while it is read, is refused after AMaxSize + 1 bytes. AData holds the bytes
  // only when the result is Done.
  virtual TFileRead ReadRegularFile(const std::string& APath, uint64_t AMaxSize,
                                    std::string& AData);
  // Gives ATo the permission bits of AFrom (links followed).
  virtual bool CopyMode(const std::string& AFrom, const std::string& ATo);
  // When the file's contents are a program that this system runs (an ELF header or
  // "#!"), lets whoever may read it also run it; other files stay as they are.
  virtual bool MakeProgramExecutable(const std::string& APath);
  // The same for a file whose first bytes (four, or all of a shorter file) the
  // caller has at hand: a file that is no program costs no call.
  bool MakeExecutableIfProgram(const std::string& APath, std::string_view AHead);
  // Whether a file that starts with these bytes is a program of this system.
  static bool IsProgramStart(std::string_view AHead);
};

// The process-wide file system.
TFileSystem& FileSystem();
// Installs another file system (tests); nullptr puts the POSIX one back. Gives the
// one that was installed before.
TFileSystem* SetFileSystem(TFileSystem* AFileSystem);
