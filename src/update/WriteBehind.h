// The chunks of a file being downloaded, written behind the download: from the
// second chunk on, each is written on a thread of its own while the engine asks for
// the next one. The engine hands each chunk's buffer over and gets an empty one
// back, so nothing is copied; chunks reach the file in the order given. A failed
// write is reported by the next Write or by Finish. Used by one thread at a time
// (the engine's); the writing thread exists only while there is a file to write.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/FileSystem.h"

class TWriteBehind {
 public:
  // APath names the file in error messages.
  TWriteBehind(std::unique_ptr<TFileWriter> AFile, std::string APath);
  // Waits for the chunk being written, then closes the file.
  ~TWriteBehind();
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;

  // Appends the chunk; AChunk comes back empty (with a buffer to reuse). Raises
  // EWriteError for this write or an earlier one that failed.
  void Write(std::string& AChunk);
  // Waits until every chunk is written, then sets the file's size and closes it.
  // Raises EWriteError when a write or the size failed.
  void Finish(int64_t ASize);

 private:
  void WriteNow(const std::string& AChunk);
  void Work();
  // Waits until the writing thread has nothing in hand; raises its failure.
  void Drain(std::unique_lock<std::mutex>& AGuard);
  [[noreturn]] void RaiseWriteError(int ACode) const;

  std::unique_ptr<TFileWriter> FFile;
  std::string FPath;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FPending;      // the chunk handed over, not yet written
  bool FHasPending = false;
  bool FStopping = false;
  int FFailure = 0;          // the system's error code of the first failed write
  bool FFirstWritten = false;
  std::thread FWorker;       // started with the second chunk
};
