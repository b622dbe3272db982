#include "ChecksumCache.h"

#include "common/NSysUtils.h"

uint32_t TChecksumCache::CRC32Of(const std::string& APath) {
  TFileStamp Before = FileStampOf(APath);
  if (Before.Size < 0) return 0;  // as the catalogue has it for a file that is gone
  {
    std::lock_guard<std::mutex> Guard(FLock);
    auto Found = FEntries.find(APath);
    if (Found != FEntries.end() && Found->second.Stamp == Before) return Found->second.CRC;
  }
  // Read outside the lock: other sessions' requests go on meanwhile.
  uint32_t CRC = FileCRC32(APath);
  // A file that changed while it was read keeps no entry.
  if (FileStampOf(APath) != Before) return CRC;
  std::lock_guard<std::mutex> Guard(FLock);
  FEntries[APath] = {Before, CRC};
  return CRC;
}
