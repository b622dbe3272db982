#include "ChunkReadAhead.h"

#include <algorithm>

TChunkReadAhead::TChunkReadAhead(TMaker AMake, size_t AMaxWaiting)
    : FMake(std::move(AMake)), FMaxWaiting(std::max<size_t>(AMaxWaiting, 1)) {}

TChunkReadAhead::~TChunkReadAhead() {
  if (!FWorker.joinable()) return;
  FWorker.request_stop();
  FWorker.join();
}

bool TChunkReadAhead::Prepare(const TChunkKey& AKey, const TFileStamp& AStamp, const std::string& ARequestedName) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (std::any_of(FPlanned.begin(), FPlanned.end(), [&](const TPlannedPtr& P) { return P->Key == AKey; }))
      return false;
    // The oldest plan gives way; a worker making it finishes into an entry that no
    // one takes.
    if (FPlanned.size() >= FMaxWaiting) FPlanned.pop_front();
    // The worker starts with the first plan: a server that is never asked for a
    // large file has no thread (and one made before the process set its signal
    // handling up would take signals meant for it).
    if (!FWorker.joinable()) FWorker = std::jthread([this](std::stop_token AStop) { Work(AStop); });
    auto Planned = std::make_shared<TPlanned>();
    Planned->Key = AKey;
    Planned->Stamp = AStamp;
    Planned->RequestedName = ARequestedName;
    FPlanned.push_back(std::move(Planned));
  }
  FChanged.notify_all();
  return true;
}

std::string TChunkReadAhead::PlannedPath(const std::string& ARequestedName, int64_t AOffset) {
  std::lock_guard<std::mutex> Guard(FLock);
  for (const TPlannedPtr& Planned : FPlanned)
    if (Planned->Key.Offset == AOffset && !ARequestedName.empty() && Planned->RequestedName == ARequestedName)
      return Planned->Key.Path;
  return {};
}

std::optional<std::string> TChunkReadAhead::Take(const TChunkKey& AKey, const TFileStamp& AStamp) {
  std::unique_lock<std::mutex> Guard(FLock);
  auto It = std::find_if(FPlanned.begin(), FPlanned.end(), [&](const TPlannedPtr& P) { return P->Key == AKey; });
  if (It == FPlanned.end()) return std::nullopt;
  TPlannedPtr Planned = *It;
  FPlanned.erase(It);
  if (Planned->Stamp != AStamp) return std::nullopt;
  // Not yet started: the request makes it itself rather than wait for the worker.
  if (!Planned->Started) return std::nullopt;
  FChanged.wait(Guard, [&] { return Planned->Done; });
  return std::move(Planned->Answer);
}

TChunkReadAhead::TPlannedPtr TChunkReadAhead::NextToMake(std::stop_token AStop) {
  std::unique_lock<std::mutex> Guard(FLock);
  TPlannedPtr Next;
  FChanged.wait(Guard, AStop, [&] {
    auto It = std::find_if(FPlanned.begin(), FPlanned.end(), [](const TPlannedPtr& P) { return !P->Started; });
    if (It != FPlanned.end()) Next = *It;
    return Next != nullptr;
  });
  // Once stopping, plans still waiting are left: no one will take them.
  if (AStop.stop_requested()) return nullptr;
  if (Next) Next->Started = true;
  return Next;
}

void TChunkReadAhead::Work(std::stop_token AStop) {
  while (TPlannedPtr Planned = NextToMake(AStop)) {
    std::optional<std::string> Answer;
    try {
      Answer = FMake(Planned->Key);
    } catch (...) {
      // Failing ahead of time is no failure: the request, if it comes, makes the
      // answer itself and reports what goes wrong then.
    }
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Planned->Answer = std::move(Answer);
      Planned->Done = true;
    }
    FChanged.notify_all();
  }
}
