// The bytes of a file being downloaded, written behind the download: chunks are
// collected in one buffer (decoded straight into its room) and, once a megabyte has
// gathered, the buffer goes to a thread of its own to be written while the engine
// asks for the next chunks; the engine gets an empty buffer back, so nothing is
// copied. Bytes reach the file in the order given. A failed write is reported by a
// later Commit or by Finish. Used by one thread at a time (the engine's); a file
// smaller than the hand-over size is written at Finish without a thread.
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
  // Waits for the bytes being written, writes the committed rest (a failed
  // download ends without Finish and keeps what it received), closes the file.
  ~TWriteBehind();
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;

  // Room for ABytes bytes after the bytes collected so far (uninitialised); a
  // chunk is written there, then committed (or left to be overwritten).
  char* Room(size_t ABytes);
  // Takes the first ABytes bytes of the room as the file's next bytes, and hands
  // the collection over once it is large enough. Raises EWriteError for an earlier
  // write that failed.
  void Commit(size_t ABytes);
  // Writes the rest, waits until everything is written, then sets the file's size
  // and closes it. Raises EWriteError when a write or the size failed.
  void Finish(int64_t ASize);

  // The collection size at which the bytes go to the writing thread.
  static constexpr size_t HandOverBytes = 1024 * 1024;

 private:
  // Bytes in a buffer of their own, neither cleared nor copied when they grow
  // into their capacity.
  struct TBlock {
    std::unique_ptr<char[]> Data;
    size_t Size = 0;
    size_t Capacity = 0;
  };

  void HandOver();
  void Work();
  // Waits until the writing thread has nothing in hand; raises its failure.
  void Drain();
  [[noreturn]] void RaiseWriteError(int ACode) const;

  std::unique_ptr<TFileWriter> FFile;
  std::string FPath;
  TBlock FCollected;
  std::mutex FLock;
  std::condition_variable FChanged;
  TBlock FPending;           // handed over, not yet written; guarded by FLock
  bool FHasPending = false;  // guarded by FLock
  bool FStopping = false;    // guarded by FLock
  bool FFailed = false;      // a write failed; guarded by FLock
  int FFailure = 0;          // the system's error code of that write; guarded by FLock
  std::thread FWorker;       // started with the first hand-over
};
