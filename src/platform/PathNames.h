// The spelling of native paths, shared by the subsystems so that none of them needs
// to know the system's separators: which characters separate names, where the root
// of a path ends and whether a path is absolute, joining and trimming, and the path
// object through which the standard streams and std::filesystem open a file by its
// real name (UTF-8 text; the wide name on Windows). Stateless; any thread may call.
#pragma once

#include <filesystem>
#include <string>

// Whether the character separates names in a native path ('/'; on Windows '\' too).
bool IsPathDelimiter(char AChar);
// The length of the root of a native path, the part that names no folder below it:
// "/" on POSIX; on Windows "C:\" (or "C:" alone, relative to that drive's current
// folder), "\\server\share" without a separator after it, or a lone separator.
// 0 for a relative path.
size_t PathRootLength(const std::string& APath);
// Whether the path names the same file from any current folder (on Windows a path
// rooted at the current drive counts, a drive without a separator does not).
bool IsAbsolutePath(const std::string& APath);
// A relative path that stays below its folder by its spelling alone: not empty, no
// root, no drive, no NUL, no empty, "." or ".." component. Links are not looked at.
bool IsContainedRelativePath(const std::string& APath);
// The folder joined with the name by one separator; a folder that ends with one
// takes the name as it is, an empty folder gives the name.
std::string JoinPath(const std::string& AFolder, const std::string& AName);
// The path without separators at its end; a root keeps its own ("/", "C:\").
std::string WithoutTrailingDelimiters(std::string APath);
// The path object of a UTF-8 native path, for std::fstream and std::filesystem: on
// Windows it holds the UTF-16 name, so that names outside the ANSI code page open
// the file they name.
std::filesystem::path FileSystemPath(const std::string& APath);
