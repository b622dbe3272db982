#include "ChecksumCache.h"

#include <sys/stat.h>

#include "common/NSysUtils.h"

bool TChecksumCache::StateOf(const std::string& APath, TState& AState) {
  struct stat St {};
  if (stat(APath.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
  AState = {static_cast<uint64_t>(St.st_ino), static_cast<int64_t>(St.st_size),
            int64_t{St.st_mtim.tv_sec} * 1000000000 + St.st_mtim.tv_nsec,
            int64_t{St.st_ctim.tv_sec} * 1000000000 + St.st_ctim.tv_nsec};
  return true;
}

uint32_t TChecksumCache::CRC32Of(const std::string& APath) {
  TState Before;
  if (!StateOf(APath, Before)) return 0;  // as the catalogue has it for a file that is gone
  {
    std::lock_guard<std::mutex> Guard(FLock);
    auto Found = FEntries.find(APath);
    if (Found != FEntries.end() && Found->second.State == Before) return Found->second.CRC;
  }
  // Read outside the lock: other sessions' requests go on meanwhile.
  uint32_t CRC = FileCRC32(APath);
  // A file that changed while it was read keeps no entry.
  TState After;
  if (!StateOf(APath, After) || !(After == Before)) return CRC;
  std::lock_guard<std::mutex> Guard(FLock);
  FEntries[APath] = {After, CRC};
  return CRC;
}
