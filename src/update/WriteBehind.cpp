/*
 * Double-buffers a file's bytes between the thread that supplies them and one writing thread. Room
 * and Commit fill FCollected; HandOver swaps it with FPending and sets FHasPending, which Work
 * clears after its write. While that flag is set, FPending and FFile belong to the worker, so a
 * slow disk holds up the next hand-over.
 */
#include "WriteBehind.h"

#include <algorithm>
#include <cstring>

#include "platform/OSError.h"
#include "platform/SysExceptions.h"

TWriteBehind::TWriteBehind(std::unique_ptr<TFileWriter> AFile, std::string APath)
    : FFile(std::move(AFile)), FPath(std::move(APath)) {}

TWriteBehind::~TWriteBehind() {
  if (FWorker.joinable()) {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FStopping = true;
    }
    FChanged.notify_all();
    FWorker.join();
  }
  // A download that failed keeps what it received, as if every chunk had been
  // written at once. Its failure is already on its way: a write that fails here
  // only makes the partial file shorter, so its result is not looked at.
  if (FFile && !FFailed && FCollected.Size > 0) {
    [[maybe_unused]] bool Written = FFile->Write(FCollected.Data.get(), FCollected.Size);
  }
}

void TWriteBehind::RaiseWriteError(int ACode) const {
  throw EWriteError(ACode, "Cannot write file \"" + FPath + "\". " + SysErrorMessage(ACode));
}

char* TWriteBehind::Room(size_t ABytes) {
  size_t Needed = FCollected.Size + ABytes;
  if (Needed > FCollected.Capacity) {
    // The spare quarter lets the chunk that crosses the threshold fit without regrowing: 1048575
    // collected bytes plus a 262144-byte chunk need 1048575 + 262144 = 1310719 of 1310720.
    size_t Capacity = std::max({Needed, 2 * FCollected.Capacity, HandOverBytes + HandOverBytes / 4});
    auto Data = std::make_unique_for_overwrite<char[]>(Capacity);
    if (FCollected.Size > 0) std::memcpy(Data.get(), FCollected.Data.get(), FCollected.Size);
    FCollected.Data = std::move(Data);
    FCollected.Capacity = Capacity;
  }
  return FCollected.Data.get() + FCollected.Size;
}

void TWriteBehind::Commit(size_t ABytes) {
  FCollected.Size += ABytes;
  if (FCollected.Size >= HandOverBytes) HandOver();
}

void TWriteBehind::HandOver() {
  if (!FWorker.joinable()) FWorker = std::thread([this] { Work(); });
  Drain();
  {
    std::lock_guard<std::mutex> Guard(FLock);
    std::swap(FPending, FCollected);
    FHasPending = true;
  }
  FChanged.notify_all();
  // The swap brought back the block written before, whose size is stale but whose capacity is
  // reused.
  FCollected.Size = 0;
}

void TWriteBehind::Drain() {
  std::unique_lock<std::mutex> Guard(FLock);
  FChanged.wait(Guard, [this] { return !FHasPending; });
  if (FFailed) RaiseWriteError(FFailure);
}

void TWriteBehind::Finish(int64_t ASize) {
  // The earlier block must be in the file before the rest is appended from this thread.
  Drain();
  if (FCollected.Size > 0 && !FFile->Write(FCollected.Data.get(), FCollected.Size)) RaiseWriteError(GetLastOSError());
  FCollected.Size = 0;
  if (!FFile->SetSize(ASize)) RaiseWriteError(GetLastOSError());
  FFile.reset();
}

void TWriteBehind::Work() {
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    FChanged.wait(Guard, [this] { return FHasPending || FStopping; });
    // Pending bytes win over FStopping, so the destructor's join also waits for the last block.
    if (!FHasPending) return;
    Guard.unlock();
    bool Written = FFile->Write(FPending.Data.get(), FPending.Size);
    int Code = Written ? 0 : GetLastOSError();
    Guard.lock();
    FFailed = !Written;
    FFailure = Code;
    FHasPending = false;
    FChanged.notify_all();
  }
}
