/*
 * Served records where each chunk ended, by name, and Follows looks a non-zero offset up among
 * these ends.
 */
#include "ServedChunks.h"

bool TServedChunks::Follows(const std::string& AName, int64_t AOffset) const {
  if (AOffset == 0) return true;
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FEnds.find(AName);
  return It != FEnds.end() && It->second.count(AOffset) != 0;
}

void TServedChunks::Served(const std::string& AName, int64_t AEnd) {
  std::lock_guard<std::mutex> Guard(FLock);
  FEnds[AName].insert(AEnd);
}
