// The CRC-32 of reference files, kept between requests. compare_files gives the
// CRC-32 of every file that it tells a client to copy; reading every file of the
// folder again for each client's update is work that a real server does not repeat
// either. An entry serves only while its file keeps the same inode, size, write time
// and change time (the change time moves with any write or change of times, and
// cannot be set back). Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class TChecksumCache {
 public:
  // The CRC-32 of the file's contents now: 0 when no regular file is there; raises
  // EFOpenError for one that cannot be read.
  uint32_t CRC32Of(const std::string& APath);

 private:
  struct TState {
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t WriteTime = 0;   // nanoseconds since the epoch
    int64_t ChangeTime = 0;  // nanoseconds since the epoch
    bool operator==(const TState&) const = default;
  };
  struct TEntry {
    TState State;
    uint32_t CRC = 0;
  };
  static bool StateOf(const std::string& APath, TState& AState);

  std::mutex FLock;
  std::unordered_map<std::string, TEntry> FEntries;  // by path
};
