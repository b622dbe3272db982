/*
 * Carries out file operations through the Win32 wide API and hands out the file system object that
 * the program uses. Paths pass through Wide just before a system call, and attributes, sizes and
 * times come back through Describe, so listings and single queries fill a TSearchRec alike. Most
 * failures set the thread's last OS error and give false, through Fail for a C library number or
 * FailWin32 for a Win32 code; the listings raise instead. The installed file system is one pointer
 * shared by the process.
 */
#include <windows.h>
// <windows.h> maps these names to their W forms; ours are methods of another name.
#undef CopyFile
#undef DeleteFile

#include "Win32FileSystem.h"

#include <algorithm>
#include <cerrno>

#include "OSError.h"
#include "PathNames.h"
#include "Paths.h"
#include "Win32Error.h"
#include "WideText.h"

namespace {
// 100-nanosecond intervals between 1601-01-01 (FILETIME) and 1970-01-01 (Unix).
constexpr int64_t UnixEpochInFileTime = 116444736000000000LL;

// Gives false so that a caller can set the reason and return in one expression. Takes a C library
// number such as ENOENT, not a Win32 code.
bool Fail(int ACode) {
  SetLastOSError(ACode);
  return false;
}

// Closes a handle when it goes out of scope.
struct THandle {
  HANDLE Handle;
  explicit THandle(HANDLE AHandle) : Handle(AHandle) {}
  ~THandle() {
    if (Valid()) CloseHandle(Handle);
  }
  // A copy would close the same handle a second time.
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  // Win32 calls report failure with either value: CreateFileW gives INVALID_HANDLE_VALUE, others
  // give null.
  bool Valid() const { return Handle != INVALID_HANDLE_VALUE && Handle != nullptr; }
};

std::wstring Wide(const std::string& APath) { return Utf8ToWide(APath); }

// The part after the last '/' or '\': "a/b.txt" gives "b.txt", a name without a delimiter is given
// whole, and "a/" gives an empty string.
std::string LastName(const std::string& APath) {
  size_t Delimiter = APath.find_last_of("/\\");
  return Delimiter == std::string::npos ? APath : APath.substr(Delimiter + 1);
}

TSystemTime FileTimeToLocal(const FILETIME& ATime) {
  int64_t Ticks = ((static_cast<int64_t>(ATime.dwHighDateTime) << 32) | ATime.dwLowDateTime) - UnixEpochInFileTime;
  int64_t Seconds = Ticks / 10000000;
  int64_t Rest = Ticks % 10000000;
  // Division rounds towards zero, so a time before 1970 leaves a negative rest. One tick before
  // the epoch gives Seconds 0 and Rest -1, which become -1 and 9999999; the fraction passed on is
  // then 999999900 nanoseconds.
  if (Rest < 0) {
    Rest += 10000000;
    --Seconds;
  }
  return UnixTimeToLocal(Seconds, Rest * 100);
}

FILETIME UnixTimeToFileTime(int64_t ASeconds) {
  // The reverse of the shift in FileTimeToLocal: second 0 gives 116444736000000000 ticks, split
  // below into the low and the high 32 bits.
  int64_t Ticks = ASeconds * 10000000 + UnixEpochInFileTime;
  return FILETIME{static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
}

TSearchRec Describe(const std::string& AName, DWORD AAttributes, DWORD ASizeHigh, DWORD ASizeLow,
                    const FILETIME& ALastWrite) {
  TSearchRec Rec;
  Rec.Name = AName;
  Rec.IsDirectory = (AAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  Rec.Hidden = (AAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  Rec.ReadOnly = (AAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // The high half is widened before the shift, which would otherwise lose it: high 1 and low 5
  // give 4294967301. A directory counts as size 0.
  Rec.Size = Rec.IsDirectory ? 0 : static_cast<int64_t>((static_cast<uint64_t>(ASizeHigh) << 32) | ASizeLow);
  Rec.LastWrite = FileTimeToLocal(ALastWrite);
  return Rec;
}

bool GetAttributes(const std::string& APath, WIN32_FILE_ATTRIBUTE_DATA& AData) {
  return GetFileAttributesExW(Wide(APath).c_str(), GetFileExInfoStandard, &AData) || FailWin32();
}

TWin32FileSystem Win32FileSystem;
TFileSystem* Installed = &Win32FileSystem;
}  // namespace

TFileSystem& FileSystem() { return *Installed; }

// Null puts the Win32 file system back, so Installed is never null and FileSystem() can
// dereference it. The object is not owned: it must live until another one is installed. The result
// lets a caller restore the previous one.
TFileSystem* SetFileSystem(TFileSystem* AFileSystem) {
  TFileSystem* Previous = Installed;
  Installed = AFileSystem ? AFileSystem : &Win32FileSystem;
  return Previous;
}

// A failure of any kind, a refused access included, counts as no file, and the last OS error is
// not set.
bool TWin32FileSystem::FileExists(const std::string& APath) {
  DWORD Attributes = GetFileAttributesW(Wide(APath).c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWin32FileSystem::DirectoryExists(const std::string& APath) {
  DWORD Attributes = GetFileAttributesW(Wide(APath).c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWin32FileSystem::ForceDirectories(const std::string& APath) {
  if (APath.empty()) return Fail(ENOENT);
  if (DirectoryExists(APath)) return true;
  // The root (a drive, a share) cannot be made.
  size_t Root = PathRootLength(APath);
  // Makes each level from the top down: with a root length of 0, "a/b" gives "a" and then, when no
  // delimiter is left, "a/b". The search starts past the root, and the size check below skips a
  // part that is no longer than it.
  for (size_t Pos = APath.find_first_of(PathDelimiters, Root + 1);; Pos = APath.find_first_of(PathDelimiters, Pos + 1)) {
    std::string Part = APath.substr(0, Pos);
    if (Part.size() > Root && !CreateDirectoryW(Wide(Part).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return FailWin32();
    if (Pos == std::string::npos) break;
  }
  // ERROR_ALREADY_EXISTS also comes when a file has the name, so only this last look tells whether
  // a directory is there.
  return DirectoryExists(APath) || Fail(ENOTDIR);
}

std::vector<TSearchRec> TWin32FileSystem::ListFolder(const std::string& APath) {
  return ListMatching(APath, [](const std::string&) { return true; });
}

std::vector<TSearchRec> TWin32FileSystem::ListMatching(const std::string& APath,
                                                       const std::function<bool(const std::string&)>& AWanted) {
  WIN32_FIND_DATAW Found;
  HANDLE Find = FindFirstFileExW(Wide(APath + "\\*").c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (Find == INVALID_HANDLE_VALUE) {
    FailWin32();
    RaiseOSError(GetLastOSError(), APath);
  }
  std::vector<TSearchRec> Result;
  do {
    std::string Name = WideToUtf8(Found.cFileName);
    // In a do-while loop, continue goes on to the FindNextFileW condition, so a skipped name still
    // moves the search forward.
    if (Name == "." || Name == ".." || !AWanted(Name)) continue;
    Result.push_back(Describe(Name, Found.dwFileAttributes, Found.nFileSizeHigh, Found.nFileSizeLow,
                              Found.ftLastWriteTime));
  } while (FindNextFileW(Find, &Found));
  // Taken before FindClose, which may change the last error. Only ERROR_NO_MORE_FILES means that
  // the listing is complete; another code raises rather than giving a partial list.
  DWORD Code = GetLastError();
  FindClose(Find);
  if (Code != ERROR_NO_MORE_FILES) {
    FailWin32(Code);
    RaiseOSError(GetLastOSError(), APath);
  }
  return Result;
}

bool TWin32FileSystem::GetFileInfo(const std::string& APath, TSearchRec& AInfo) {
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!GetAttributes(APath, Data)) return false;
  AInfo = Describe(LastName(APath), Data.dwFileAttributes, Data.nFileSizeHigh, Data.nFileSizeLow,
                   Data.ftLastWriteTime);
  return true;
}

// Gives None on any failure, without setting the last OS error and with AInfo untouched. For the
// other kinds, Other included, AInfo is filled when it is not null.
TFileKind TWin32FileSystem::GetFileKind(const std::string& APath, TSearchRec* AInfo) {
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!GetFileAttributesExW(Wide(APath).c_str(), GetFileExInfoStandard, &Data)) return TFileKind::None;
  if (AInfo)
    *AInfo = Describe(LastName(APath), Data.dwFileAttributes, Data.nFileSizeHigh, Data.nFileSizeLow,
                      Data.ftLastWriteTime);
  // Tested before the directory attribute, because a junction or a directory link carries both and
  // must come out as Other.
  if (Data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return TFileKind::Other;
  return (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TFileKind::Directory : TFileKind::Regular;
}

bool TWin32FileSystem::RenameNoReplace(const std::string& AFrom, const std::string& ATo) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move.
  return MoveFileExW(Wide(AFrom).c_str(), Wide(ATo).c_str(), MOVEFILE_WRITE_THROUGH) || FailWin32();
}

bool TWin32FileSystem::RenameReplace(const std::string& AFrom, const std::string& ATo) {
  // Neither rename passes MOVEFILE_COPY_ALLOWED, so moving a file to another volume fails (EXDEV)
  // instead of turning into a copy.
  return MoveFileExW(Wide(AFrom).c_str(), Wide(ATo).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
         FailWin32();
}

bool TWin32FileSystem::LinkFile(const std::string& AFrom, const std::string& ATo) {
  // CreateHardLinkW takes the new name first, the reverse of this method's order. An existing ATo
  // makes it fail.
  return CreateHardLinkW(Wide(ATo).c_str(), Wide(AFrom).c_str(), nullptr) || FailWin32();
}

bool TWin32FileSystem::CopyFile(const std::string& AFrom, const std::string& ATo, bool AFailIfExists) {
  WIN32_FILE_ATTRIBUTE_DATA Before, After;
  if (!GetAttributes(AFrom, Before)) return false;
  if (Before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(EISDIR);
  std::wstring To = Wide(ATo);
  if (!AFailIfExists) {
    SetFileAttributesW(To.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only target would refuse the delete
    if (!::DeleteFileW(To.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return FailWin32();
  }
  // The system's copy keeps the attributes and the last-write time; it never
  // writes through an existing name here.
  if (!CopyFileExW(Wide(AFrom).c_str(), To.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS))
    return FailWin32();
  // A source written to while it was copied gives a torn copy.
  if (!GetAttributes(AFrom, After)) return false;
  if (After.nFileSizeHigh != Before.nFileSizeHigh || After.nFileSizeLow != Before.nFileSizeLow ||
      CompareFileTime(&After.ftLastWriteTime, &Before.ftLastWriteTime) != 0)
    return Fail(EBUSY);
  return true;
}

bool TWin32FileSystem::SyncWritten(const std::vector<std::string>& AFiles, const std::vector<std::string>&) {
  // The folders need no flush of their own: NTFS records the changes of folder
  // entries (creations, renames) in its journal, which it commits by itself, and the
  // Win32 API has no flush of a folder. What must be made durable by the caller is
  // the data of each file: FlushFileBuffers.
  for (const std::string& File : AFiles) {
    // FlushFileBuffers needs a handle with write access, so a file that has the read-only
    // attribute already fails here: flush first, then set the attribute.
    THandle Handle(CreateFileW(Wide(File).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!Handle.Valid() || !FlushFileBuffers(Handle.Handle)) return FailWin32();
  }
  return true;
}

bool TWin32FileSystem::SetFileTime(const std::string& APath, const TSystemTime& ALocal) {
  TSystemTime Even = ALocal;
  // Rounds down to an even second, which also fits the two-second steps of FAT: 12:30:45.678 is
  // stored as 12:30:44.000.
  Even.Second -= Even.Second % 2;
  Even.Millisecond = 0;
  FILETIME Time = UnixTimeToFileTime(LocalToUnixTime(Even));
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory; with
  // FILE_FLAG_OPEN_REPARSE_POINT a link gets the time itself, not its target.
  THandle Handle(CreateFileW(Wide(APath).c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!Handle.Valid()) return FailWin32();
  return ::SetFileTime(Handle.Handle, nullptr, nullptr, &Time) || FailWin32();
}

bool TWin32FileSystem::SetReadOnly(const std::string& APath, bool AReadOnly) {
  std::wstring Path = Wide(APath);
  DWORD Attributes = GetFileAttributesW(Path.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return FailWin32();
  if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;  // a link: the file it names is not ours
  // SetFileAttributesW replaces the whole set, so the other attributes are carried over from those
  // just read.
  DWORD Wanted = AReadOnly ? (Attributes | FILE_ATTRIBUTE_READONLY) : (Attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  return Wanted == Attributes || SetFileAttributesW(Path.c_str(), Wanted) || FailWin32();
}

bool TWin32FileSystem::DeleteFile(const std::string& APath) {
  // The system refuses a directory with an access error; this check gives the clearer EISDIR.
  if (DirectoryExists(APath)) return Fail(EISDIR);
  return ::DeleteFileW(Wide(APath).c_str()) || FailWin32();
}

bool TWin32FileSystem::RemoveDir(const std::string& APath) {
  // Removes only an empty directory; one with entries fails with ENOTEMPTY.
  return RemoveDirectoryW(Wide(APath).c_str()) || FailWin32();
}
