// Well-known folders of the user and the process: the roaming application data
// folder, the private temporary folder and the running program's own file.
// Functions raise EOSError when the folder cannot be had; they may be called from
// any thread.
#pragma once

#include <string>

// The native path separator, and every character that separates names in a native
// path (Windows takes '/' as well).
#ifdef _WIN32
constexpr char PathDelim = '\\';
constexpr const char* PathDelimiters = "\\/";
#else
constexpr char PathDelim = '/';
constexpr const char* PathDelimiters = "/";
#endif

// The roaming application data folder ($XDG_DATA_HOME, else ~/.local/share),
// created when missing; no trailing separator.
std::string GetRoamingAppDataFolder();
// How the user names that folder in a help text: "<XDG_DATA_HOME>", "%APPDATA%".
std::string RoamingAppDataFolderHint();

// A temporary folder that only the current user can reach: $XDG_RUNTIME_DIR when it
// is usable, else a 0700 folder "updater-<uid>" under $TMPDIR or /tmp that is
// checked to be owned by the user and not reachable by others. No trailing separator.
std::string GetPrivateTempFolder();

// The full path of the running program's file.
std::string GetModuleFileName();

// The user's home folder.
std::string GetHomeFolder();

// The path with every symbolic link, "." and ".." of its existing part resolved
// (the part that does not exist yet is appended as written); absolute. Raises
// EOSError when an existing part cannot be read.
std::string ResolvedPath(const std::string& APath);
