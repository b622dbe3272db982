#include "WriteBehind.h"

#include "platform/OSError.h"
#include "platform/SysExceptions.h"

TWriteBehind::TWriteBehind(std::unique_ptr<TFileWriter> AFile, std::string APath)
    : FFile(std::move(AFile)), FPath(std::move(APath)) {}

TWriteBehind::~TWriteBehind() {
  if (!FWorker.joinable()) return;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
  }
  FChanged.notify_all();
  FWorker.join();
}

void TWriteBehind::RaiseWriteError(int ACode) const {
  throw EWriteError("Cannot write file \"" + FPath + "\". " + SysErrorMessage(ACode));
}

void TWriteBehind::WriteNow(const std::string& AChunk) {
  if (!FFile->Write(AChunk.data(), AChunk.size())) RaiseWriteError(GetLastOSError());
}

void TWriteBehind::Write(std::string& AChunk) {
  // A file of one chunk is written at once: no thread for it.
  if (!FFirstWritten) {
    FFirstWritten = true;
    WriteNow(AChunk);
    AChunk.clear();
    return;
  }
  if (!FWorker.joinable()) FWorker = std::thread([this] { Work(); });
  {
    std::unique_lock<std::mutex> Guard(FLock);
    Drain(Guard);
    FPending.swap(AChunk);
    FHasPending = true;
  }
  FChanged.notify_all();
  AChunk.clear();
}

void TWriteBehind::Drain(std::unique_lock<std::mutex>& AGuard) {
  FChanged.wait(AGuard, [this] { return !FHasPending; });
  if (FFailure != 0) RaiseWriteError(FFailure);
}

void TWriteBehind::Finish(int64_t ASize) {
  {
    std::unique_lock<std::mutex> Guard(FLock);
    Drain(Guard);
  }
  if (!FFile->SetSize(ASize)) RaiseWriteError(GetLastOSError());
  FFile.reset();
}

void TWriteBehind::Work() {
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    FChanged.wait(Guard, [this] { return FHasPending || FStopping; });
    if (!FHasPending) return;
    // After a failure the later chunks are dropped: the download fails anyway.
    if (FFailure == 0) {
      Guard.unlock();
      bool Written = FFile->Write(FPending.data(), FPending.size());
      int Code = Written ? 0 : GetLastOSError();
      Guard.lock();
      FFailure = Code;
    }
    FHasPending = false;
    FChanged.notify_all();
  }
}
