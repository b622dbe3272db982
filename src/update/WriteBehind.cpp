#include "WriteBehind.h"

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
  if (FFile && FFailure == 0 && FCommitted > 0) {
    [[maybe_unused]] bool Written = FFile->Write(FCollected.data(), FCommitted);
  }
}

void TWriteBehind::RaiseWriteError(int ACode) const {
  throw EWriteError("Cannot write file \"" + FPath + "\". " + SysErrorMessage(ACode));
}

void TWriteBehind::Commit() {
  FCommitted = FCollected.size();
  if (FCommitted >= HandOverBytes) HandOver();
}

void TWriteBehind::HandOver() {
  if (!FWorker.joinable()) FWorker = std::thread([this] { Work(); });
  Drain();
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FPending.swap(FCollected);
    FHasPending = true;
  }
  FChanged.notify_all();
  FCollected.clear();
  FCommitted = 0;
}

void TWriteBehind::Drain() {
  std::unique_lock<std::mutex> Guard(FLock);
  FChanged.wait(Guard, [this] { return !FHasPending; });
  if (FFailure != 0) RaiseWriteError(FFailure);
}

void TWriteBehind::Finish(int64_t ASize) {
  Drain();
  FCollected.resize(FCommitted);
  if (!FCollected.empty() && !FFile->Write(FCollected.data(), FCollected.size())) RaiseWriteError(GetLastOSError());
  FCollected.clear();
  FCommitted = 0;
  if (!FFile->SetSize(ASize)) RaiseWriteError(GetLastOSError());
  FFile.reset();
}

void TWriteBehind::Work() {
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    FChanged.wait(Guard, [this] { return FHasPending || FStopping; });
    if (!FHasPending) return;
    Guard.unlock();
    bool Written = FFile->Write(FPending.data(), FPending.size());
    int Code = Written ? 0 : GetLastOSError();
    Guard.lock();
    FFailure = Code;
    FHasPending = false;
    FChanged.notify_all();
  }
}
