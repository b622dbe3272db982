// File chunks prepared ahead of their requests. A client fetches a large file chunk
// after chunk, each request after it has handled the answer before; while it does,
// a worker thread reads and encodes the next chunk, so that the next request finds
// its answer ready. A prepared answer serves only the same file, offset and length,
// and only while the file keeps the stamp (FileStamp.h) that it had when the chunk
// was planned. At most a few answers wait at a time; the oldest gives way.
// Any thread; the worker starts with the first plan and stops with the object.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "FileStamp.h"

struct TChunkKey {
  std::string Path;
  int64_t Offset = 0;
  size_t Length = 0;
  bool operator==(const TChunkKey&) const = default;
};

class TChunkReadAhead {
 public:
  // AMake gives the answer for a chunk; it runs on the worker thread and may raise
  // (the chunk is then answered by its request as if nothing had been prepared).
  using TMaker = std::function<std::string(const TChunkKey&)>;
  explicit TChunkReadAhead(TMaker AMake, size_t AMaxWaiting = 16);
  ~TChunkReadAhead();
  TChunkReadAhead(const TChunkReadAhead&) = delete;
  TChunkReadAhead& operator=(const TChunkReadAhead&) = delete;

  // Plans the chunk of the file in the state AStamp; false (and nothing done) when
  // it is planned already. ARequestedName: the name that the file was asked for by.
  bool Prepare(const TChunkKey& AKey, const TFileStamp& AStamp, const std::string& ARequestedName = {});
  // The path of a chunk planned at the offset of the file asked for by the name; ""
  // when there is none.
  std::string PlannedPath(const std::string& ARequestedName, int64_t AOffset);
  // The prepared answer for the chunk of the file in the state AStamp, waiting while
  // it is being made; nullopt when none was planned, the worker has not started it
  // (the caller makes it sooner itself), the stamp differs or making it failed.
  // Either way the chunk is no longer planned.
  std::optional<std::string> Take(const TChunkKey& AKey, const TFileStamp& AStamp);

 private:
  struct TPlanned {
    TChunkKey Key;
    TFileStamp Stamp;
    std::string RequestedName;
    bool Started = false;
    bool Done = false;
    std::optional<std::string> Answer;
  };
  using TPlannedPtr = std::shared_ptr<TPlanned>;

  void Work(std::stop_token AStop);
  TPlannedPtr NextToMake(std::stop_token AStop);

  TMaker FMake;
  size_t FMaxWaiting;
  std::mutex FLock;
  std::condition_variable_any FChanged;
  std::deque<TPlannedPtr> FPlanned;  // oldest first
  std::jthread FWorker;              // started by the first Prepare, under FLock
};
