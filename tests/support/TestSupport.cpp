/*
 * Implements the file, environment and run log helpers that are common to the systems, leaving the
 * system calls to the functions of TestSupportOS.h. The folder and the environment guard undo
 * their work in their destructors, so a test that fails early is cleaned up as well. Files are
 * read and written in binary, which keeps CR LF line ends exact for the log helpers.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TestSupportOS.h"
#include "platform/Charset.h"
#include "platform/Paths.h"

TTempDir::TTempDir() : FPath(MakeTempFolder()) {}

TTempDir::~TTempDir() {
  // The error_code overloads report failures here instead of throwing, as a destructor must not
  // let an exception out.
  std::error_code Ignored;
  // Read-only entries must not keep the folder alive.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ignored);
  for (auto& Entry : std::filesystem::recursive_directory_iterator(FPath, Ignored))
    std::filesystem::permissions(Entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 Ignored);
  std::filesystem::remove_all(FPath, Ignored);
}

void WriteFile(const std::string& APath, const std::string& AContent) {
  std::ofstream File(Utf8Path(APath), std::ios::binary | std::ios::trunc);
  if (!File) throw std::runtime_error("cannot write " + APath);
  File << AContent;
}

std::string NativeSeparators(std::string APath) {
  for (char& C : APath)
    if (C == '/') C = PathDelim;
  return APath;
}

void MakeReadOnly(const std::string& APath) {
  using std::filesystem::perms;
  std::filesystem::permissions(Utf8Path(APath), perms::owner_read | perms::group_read | perms::others_read);
}

std::string ReadFile(const std::string& APath) {
  std::ifstream File(Utf8Path(APath), std::ios::binary);
  if (!File) throw std::runtime_error("cannot read " + APath);
  std::ostringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

TEnvGuard::TEnvGuard(const std::string& AName, const std::string& AValue) : FName(AName) {
  // An unset variable is told apart from an empty one, so that the destructor can remove it again.
  // The old text is copied before SetEnv, which may invalidate the pointer from getenv.
  if (const char* Old = std::getenv(AName.c_str())) {
    FHadValue = true;
    FOldValue = Old;
  }
  SetEnv(AName, AValue);
}

TEnvGuard::~TEnvGuard() {
  if (FHadValue)
    SetEnv(FName, FOldValue);
  else
    UnsetEnv(FName);
}

std::string ReadRunLog(const std::string& APath) {
  if (!std::filesystem::exists(Utf8Path(APath))) return "";
#ifdef _WIN32
  return CharsetToUtf8(ReadFile(APath), LocaleCharset());
#else
  return ReadFile(APath);
#endif
}

std::vector<std::string> LogLines(const std::string& ALog) {
  // "dd.mm.yyyy hh:mm:ss " is 20 characters.
  std::vector<std::string> Lines;
  for (size_t Pos = 0; Pos < ALog.size();) {
    size_t End = ALog.find("\r\n", Pos);
    // Without a final CR LF, End is npos and substr stops at the end of the text. "01.02.2024
    // 10:11:12 Start" gives "Start"; a line of 20 characters or fewer is kept whole.
    std::string Line = ALog.substr(Pos, End - Pos);
    Lines.push_back(Line.size() > 20 ? Line.substr(20) : Line);
    Pos = End == std::string::npos ? ALog.size() : End + 2;
  }
  return Lines;
}
