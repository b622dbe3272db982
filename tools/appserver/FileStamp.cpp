/*
 * Builds a stamp from stat, joining the seconds and nanoseconds of each time into one 64-bit
 * count.
 */
#include "FileStamp.h"

#include <sys/stat.h>

TFileStamp FileStampOf(const std::string& APath) {
  struct stat St {};
  if (stat(APath.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return {};
  return {static_cast<int64_t>(St.st_size), int64_t{St.st_mtim.tv_sec} * 1000000000 + St.st_mtim.tv_nsec,
          static_cast<uint64_t>(St.st_ino), int64_t{St.st_ctim.tv_sec} * 1000000000 + St.st_ctim.tv_nsec};
}
