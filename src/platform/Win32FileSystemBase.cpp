// The calls of TFileSystem that every file system shares unless it overrides them,
// through the Win32 wide API.
#include <windows.h>
// <windows.h> maps these names to their W forms; ours are methods of another name.
#undef CopyFile
#undef DeleteFile

#include "FileSystem.h"

#include <algorithm>
#include <cerrno>

#include "OSError.h"
#include "Win32Error.h"
#include "WideText.h"

namespace {
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteAll(HANDLE AFile, const char* AData, size_t ASize) {
  while (ASize > 0) {
    DWORD Part = static_cast<DWORD>(std::min<size_t>(ASize, 1u << 30));
    DWORD Written = 0;
    if (!WriteFile(AFile, AData, Part, &Written, nullptr)) return FailWin32();
    AData += Written;
    ASize -= Written;
  }
  return true;
}

class TWin32FileWriter : public TFileWriter {
 public:
  explicit TWin32FileWriter(HANDLE AFile) : FFile(AFile) {}
  ~TWin32FileWriter() override { CloseHandle(FFile); }
  TWin32FileWriter(const TWin32FileWriter&) = delete;
  TWin32FileWriter& operator=(const TWin32FileWriter&) = delete;

  bool Write(const char* AData, size_t ASize) override { return WriteAll(FFile, AData, ASize); }

  // Moves the end of the file; later writes go on at the end of what was written.
  bool SetSize(int64_t ASize) override {
    LARGE_INTEGER At, Was, Here{};
    At.QuadPart = ASize;
    if (!SetFilePointerEx(FFile, Here, &Was, FILE_CURRENT) || !SetFilePointerEx(FFile, At, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(FFile) || !SetFilePointerEx(FFile, Was, nullptr, FILE_BEGIN))
      return FailWin32();
    return true;
  }

 private:
  HANDLE FFile;
};

TFileRead FailedRead() {
  FailWin32();
  return TFileRead::Failed;
}

// Reads at most AMaxSize + 1 bytes.
bool ReadUpTo(HANDLE AFile, uint64_t AMaxSize, std::string& AData) {
  constexpr size_t Block = 1 << 16;
  AData.clear();
  for (;;) {
    uint64_t Room = AMaxSize + 1 - AData.size();
    if (Room == 0) return true;
    size_t Used = AData.size();
    AData.resize(Used + static_cast<size_t>(std::min<uint64_t>(Room, Block)));
    DWORD Read = 0;
    BOOL Done = ReadFile(AFile, AData.data() + Used, static_cast<DWORD>(AData.size() - Used), &Read, nullptr);
    AData.resize(Used + Read);
    if (!Done) return FailWin32();
    if (Read == 0) return true;
  }
}
}  // namespace

bool TFileSystem::AppendToFile(const std::string& APath, const std::string& AData) {
  HANDLE File = CreateFileW(Utf8ToWide(APath).c_str(), FILE_APPEND_DATA, ShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return FailWin32();
  bool Done = WriteAll(File, AData.data(), AData.size());
  CloseHandle(File);
  return Done;
}

std::unique_ptr<TFileWriter> TFileSystem::CreateFileWriter(const std::string& APath) {
  std::wstring Path = Utf8ToWide(APath);
  if (!::DeleteFileW(Path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    FailWin32();
    return nullptr;
  }
  // CREATE_NEW: made exclusively, never through whatever took the name meanwhile.
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    FailWin32();
    return nullptr;
  }
  return std::make_unique<TWin32FileWriter>(File);
}

TFileRead TFileSystem::ReadRegularFile(const std::string& APath, uint64_t AMaxSize, std::string& AData) {
  std::wstring Path = Utf8ToWide(APath);
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &Data)) return FailedRead();
  if (Data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return TFileRead::NotRegular;
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (File == INVALID_HANDLE_VALUE) return FailedRead();
  // The name may have been given to something else since it was looked at.
  TFileRead Result = TFileRead::Done;
  LARGE_INTEGER Size{};
  std::string Bytes;
  if (GetFileType(File) != FILE_TYPE_DISK) {
    Result = TFileRead::NotRegular;
  } else if (!GetFileSizeEx(File, &Size)) {
    Result = FailedRead();
  } else if (static_cast<uint64_t>(Size.QuadPart) > AMaxSize) {
    Result = TFileRead::TooLarge;
  } else if (!ReadUpTo(File, AMaxSize, Bytes)) {
    Result = TFileRead::Failed;
  } else if (Bytes.size() > AMaxSize) {
    Result = TFileRead::TooLarge;
  }
  int Error = GetLastOSError();
  CloseHandle(File);
  SetLastOSError(Error);
  if (Result == TFileRead::Done) AData.swap(Bytes);
  return Result;
}

// Windows has no permission bits of the file itself: the read-only attribute is
// what a copy keeps.
bool TFileSystem::CopyMode(const std::string& AFrom, const std::string& ATo) {
  DWORD From = GetFileAttributesW(Utf8ToWide(AFrom).c_str());
  std::wstring To = Utf8ToWide(ATo);
  DWORD Attributes = GetFileAttributesW(To.c_str());
  if (From == INVALID_FILE_ATTRIBUTES || Attributes == INVALID_FILE_ATTRIBUTES) return FailWin32();
  DWORD Wanted = (Attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) | (From & FILE_ATTRIBUTE_READONLY);
  return Wanted == Attributes || SetFileAttributesW(To.c_str(), Wanted) || FailWin32();
}

// Windows runs a program by its name, not by a bit of the file.
bool TFileSystem::MakeProgramExecutable(const std::string&) { return true; }
