// Where the system's backslash form (resource masks, catalogue keys, folder paths
// from the settings and the command line) meets the native file system: the one
// place that converts, and the matching of a key's components without regard to
// case against the folders and files that exist, so that an update replaces a file
// spelled in other letter case instead of adding a second one. A resolver belongs to
// one update run on the thread that runs it.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A folder path as the settings or the command line give it (either separator),
// cleaned as NormalizePath does and in native form.
std::string NativeFolderPath(const std::string& APath);
// A relative key ("REPORTS\Main.frx") in native form.
std::string NativeKey(const std::string& AKey);
// A native folder joined with a native relative path by one separator.
std::string JoinNativePath(const std::string& AFolder, const std::string& ARelative);

// Whether a relative name that the application server gives ("\\" separated, one
// leading backslash allowed) names a path below the client folder by its spelling
// alone: not empty, no colon, NUL or forward slash, no empty, "." or ".." component.
// Links on the way are not looked at.
bool IsContainedName(const std::string& AName);

class TClientPathResolver {
 public:
  // ARoot: the native client folder.
  explicit TClientPathResolver(std::string ARoot);
  // The native path of the key below the root. Each component takes the spelling
  // of an existing entry that equals it without regard to ASCII case (an exact
  // match first); a component that does not exist keeps the key's spelling, and
  // later keys that differ from it only in case resolve to the same spelling. A key
  // with a "." or ".." component raises ENError: it would leave the client folder.
  std::string Resolve(const std::string& AKey);
  // Creates the folder and its missing parents, once per folder for the resolver's
  // life; false when it could not be made.
  bool ForceFolder(const std::string& AFolder);
  // False only for a path whose folder this resolver has read and which held no
  // entry of that exact name then, nor got one through NoteCreated since: a cheap
  // answer where a look-up would only find nothing.
  bool MayExist(const std::string& APath) const;
  // Records a file that the run has made in a folder that the resolver has read.
  void NoteCreated(const std::string& APath);
  // The names of all entries of a folder (a native path below the root, or the
  // root), as the run has just read them elsewhere: the resolver takes them as if
  // it had read the folder itself. A folder it has read already stays as it was.
  void Seed(const std::string& AFolder, std::vector<std::string> ANames);
  // Seeds each folder of a listing (native path -> names) as above.
  void Seed(std::unordered_map<std::string, std::vector<std::string>> AFolders);

 private:
  struct TFolder {
    std::unordered_set<std::string> Names;  // entries found or made
    // Lower case -> first spelling, also of planned names. Made only when a name
    // is not found as it is spelled: most runs never need it.
    std::unordered_map<std::string, std::string> Folded;
    bool FoldedMade = false;
  };
  TFolder& Folder(const std::string& APath);
  static void AddName(TFolder& AFolder, const std::string& AName);
  // The spelling of an existing or planned name that equals AName without regard to
  // case; AName itself, now planned, when there is none.
  static std::string FoldedSpelling(TFolder& AFolder, const std::string& AName);

  std::string FRoot;
  std::unordered_map<std::string, TFolder> FFolders;  // by native path
  std::unordered_set<std::string> FMadeFolders;
};
