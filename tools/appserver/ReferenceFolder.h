// The reference folder that the server offers: its catalogue by resource masks,
// and the resolution of a requested file name to a file inside the folder. Names
// come from requests, so a name that could lead outside the folder (a ".." part, an
// absolute path, a drive or stream colon, a link that ends outside) is refused.
// Immutable after construction; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "update/FileCatalogue.h"

class TReferenceFolder {
 public:
  // ARoot: an existing folder; AResourceDescription: the RESOURCELIST text, empty
  // for the built-in description. Raises Exception for a description that does not
  // parse or a folder that does not exist.
  TReferenceFolder(const std::string& ARoot, const std::string& AResourceDescription);

  const std::string& Root() const { return FRoot; }

  // The masks of the named resources (names compared without regard to case), each
  // once, in the order of first appearance.
  std::vector<std::string> ResourceMasks(const std::vector<std::string>& ANames) const;

  // The files of the folder that the masks take, sorted by key, links that end
  // outside the folder left out. Never null.
  std::unique_ptr<TFilesList> Catalogue(const std::vector<std::string>& AMasks) const;

  // The native path of the regular file that AName (backslashes or slashes, one
  // leading backslash allowed) names, each part matched without regard to case
  // where no exact match exists. Raises EServerRefusal for a refused name or a file
  // that does not exist.
  std::string ResolveFile(const std::string& AName) const;

  // Whether a native path, links resolved, lies inside the folder.
  bool IsInside(const std::string& APath) const;

 private:
  // Whether every part below the root exists and is no link, nor "." or "..".
  bool IsPlainBelowRoot(const std::string& APath) const;
  std::string FRoot;           // canonical
  std::string FResourceDescription;
};

// Whether a catalogue key matches one of the masks part by part (as many parts).
bool KeyMatchesMasks(const std::string& AKey, const std::vector<std::string>& AMasks);
