// The CRC-32 of reference files, kept between requests. compare_files gives the
// CRC-32 of every file that it tells a client to copy; reading every file of the
// folder again for each client's update is work that a real server does not repeat
// either. An entry serves only while its file keeps its stamp (FileStamp.h). Any
// thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "FileStamp.h"

class TChecksumCache {
 public:
  // The CRC-32 of the file's contents now: 0 when no regular file is there; raises
  // EFOpenError for one that cannot be read.
  uint32_t CRC32Of(const std::string& APath);

 private:
  struct TEntry {
    TFileStamp Stamp;
    uint32_t CRC = 0;
  };
  std::mutex FLock;
  std::unordered_map<std::string, TEntry> FEntries;  // by path
};
