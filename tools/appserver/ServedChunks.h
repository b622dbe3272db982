// The chunks of reference files that get_file has served, by a key of the name
// they were asked for (the caller's; one for every spelling of a file): a client asks for a file's next chunk at the count of bytes it has
// received, so an offset other than 0 must be where a chunk of that name served
// before has ended. Kept for the server's life, for all sessions together (an
// offset that follows a chunk served to another client passes). Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

class TServedChunks {
 public:
  // Whether a request at AOffset follows what was served of the name.
  bool Follows(const std::string& AName, int64_t AOffset) const;
  // A chunk of the name ending at AEnd has been served.
  void Served(const std::string& AName, int64_t AEnd);

 private:
  mutable std::mutex FLock;
  std::map<std::string, std::set<int64_t>> FEnds;  // guarded by FLock
};
