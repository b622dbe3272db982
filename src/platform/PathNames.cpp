/*
 * Takes native paths apart and joins them by spelling alone, without asking the file system.
 * PathRootLength finds where the root ends, and the absolute, contained and trimming functions
 * build on it. WindowsNames turns on the drive, share and backslash rules at compile time; without
 * it only a leading '/' makes a root.
 */
#include "PathNames.h"

#include <algorithm>
#include <string_view>

#include "Paths.h"

namespace {
#ifdef _WIN32
constexpr bool WindowsNames = true;
#else
constexpr bool WindowsNames = false;
#endif

bool IsDriveLetter(char AChar) { return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z'); }

bool HasDrive(const std::string& APath) {
  return WindowsNames && APath.size() >= 2 && APath[1] == ':' && IsDriveLetter(APath[0]);
}

// "\\server\share": the length up to the end of the share's name.
size_t ShareRootLength(const std::string& APath) {
  // Starts past the two leading separators: "\\srv\pub\x" gives 9, the length of "\\srv\pub".
  size_t Server = APath.find_first_of(PathDelimiters, 2);
  if (Server == std::string::npos) return APath.size();
  size_t Share = APath.find_first_of(PathDelimiters, Server + 1);
  return Share == std::string::npos ? APath.size() : Share;
}
}  // namespace

bool IsPathDelimiter(char AChar) { return AChar == '/' || (WindowsNames && AChar == '\\'); }

size_t PathRootLength(const std::string& APath) {
  // "C:\a" gives 3 and "C:a" gives 2, the difference by which IsAbsolutePath tells them apart.
  if (HasDrive(APath)) return APath.size() > 2 && IsPathDelimiter(APath[2]) ? 3 : 2;
  if (APath.empty() || !IsPathDelimiter(APath[0])) return 0;
  if (WindowsNames && APath.size() > 2 && IsPathDelimiter(APath[1]) && !IsPathDelimiter(APath[2]))
    return ShareRootLength(APath);
  return 1;
}

bool IsAbsolutePath(const std::string& APath) {
  if (HasDrive(APath)) return PathRootLength(APath) == 3;
  return !APath.empty() && IsPathDelimiter(APath[0]);
}

bool IsContainedRelativePath(const std::string& APath) {
  if (APath.empty() || PathRootLength(APath) > 0 || APath.find('\0') != std::string::npos) return false;
  if (WindowsNames && APath.find(':') != std::string::npos) return false;  // a drive or a stream
  // The bound includes the size itself, so a separator at the end yields one more, empty part:
  // "a/" is refused at Start 2, while "a/b" ends with Start 4.
  for (size_t Start = 0; Start <= APath.size();) {
    size_t End = std::min(APath.find_first_of(PathDelimiters, Start), APath.size());
    std::string_view Part(APath.data() + Start, End - Start);
    if (Part.empty() || Part == "." || Part == "..") return false;
    Start = End + 1;
  }
  return true;
}

std::string JoinPath(const std::string& AFolder, const std::string& AName) {
  if (AFolder.empty()) return AName;
  if (IsPathDelimiter(AFolder.back())) return AFolder + AName;
  return AFolder + PathDelim + AName;
}

std::string WithoutTrailingDelimiters(std::string APath) {
  // At least one character stays, so "///" becomes "/" and not an empty path.
  size_t Root = std::max<size_t>(PathRootLength(APath), 1);
  while (APath.size() > Root && IsPathDelimiter(APath.back())) APath.pop_back();
  return APath;
}

std::filesystem::path FileSystemPath(const std::string& APath) {
  // The char8_t string makes the path read the bytes as UTF-8.
  return std::filesystem::path(std::u8string(APath.begin(), APath.end()));
}
