// A reference folder as a release: the manifest that lists every regular file
// below it (keys with backslashes, as the update's catalogue writes them), and the
// check of a folder against a manifest. The manifest's own files, the updater's
// staged names (".~new", ".~del") and its folder ".~updater" are no release files.
// Plain functions; one thread.
#pragma once

#include <string>
#include <vector>

#include "trust/UpdateManifest.h"

// The release files of the folder: key and native path, sorted by key.
std::vector<std::pair<std::string, std::string>> ReleaseFiles(const std::string& AFolder);
// The manifest of the folder's files with their sizes and SHA-256.
TUpdateManifest BuildManifest(const std::string& AFolder, int64_t ASerial, int64_t AExpires);
// What differs between the folder and the manifest, one line each; empty when the
// folder holds exactly the listed files with the listed contents.
std::vector<std::string> CheckFolder(const std::string& AFolder, const TUpdateManifest& AManifest);
