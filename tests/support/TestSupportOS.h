// The system-dependent helpers of the test support (TestSupportPosix.cpp,
// TestSupportWin32.cpp): a fresh temporary folder, environment variables, and a
// path object for a UTF-8 name.
#pragma once

#include <filesystem>
#include <string>

// Makes a new folder with a unique name under the system's temporary folder.
std::string MakeTempFolder();
void SetEnv(const std::string& AName, const std::string& AValue);
void UnsetEnv(const std::string& AName);
// The path that names the UTF-8 text, for the standard library's file streams.
inline std::filesystem::path Utf8Path(const std::string& APath) {
  return std::filesystem::path(std::u8string(APath.begin(), APath.end()));
}
