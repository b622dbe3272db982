// What identifies one state of a reference file, read with one stat call: a file
// that is written, has its times changed or is replaced by another gets another
// stamp (the change time moves with any of these and cannot be set back). Prepared
// chunks and kept checksums serve only while the stamp they were made with holds.
#pragma once

#include <cstdint>
#include <string>

struct TFileStamp {
  int64_t Size = -1;       // -1: no regular file could be looked at
  int64_t WriteTime = 0;   // nanoseconds since the epoch
  uint64_t Inode = 0;
  int64_t ChangeTime = 0;  // nanoseconds since the epoch
  bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file now (links followed); Size -1 when it is no regular file or
// cannot be looked at.
TFileStamp FileStampOf(const std::string& APath);
