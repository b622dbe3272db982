// TGetFileAhead: the get_file requests of a download kept in flight ahead of the
// engine, up to a depth, on threads of their own over the session (the HTTP
// transport gives each request in flight a kept connection of its own). The engine
// still sends every request itself, in order, through the job layer: installed as
// the session's answers ahead, this object gives the session the answer of a
// request that it sent before with exactly the same text, or the failure of that
// sending, and the job layer checks and handles it as if it had just come.
// Which requests go ahead follows the engine's position (a file's size is known only
// from its last answer): inside a file that has answered without ending, its next
// chunks; at the start of a file, the first chunks of the next files, then the next
// chunks of this one. Requests of positions that the engine has passed are thrown
// away; those of files still to come wait for it. A file without a name here (an
// empty one) is never asked for ahead.
// Created, moved on and destroyed on the main thread, which also takes the answers;
// the destructor uninstalls it, gives up the requests in flight (an HTTP transfer
// stops within about a second) and waits for their threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/NServerMain.h"

// The text of the get_file request for a chunk of the server's file AName (as the
// instruction gives it) from AOffset, asking for AMaxSize bytes.
std::string GetFileRequest(const std::string& AName, int64_t AOffset, int AMaxSize);

class TGetFileAhead : public INServerAnswersAhead {
 public:
  // Installs itself on AServer; ADepth (at least 1) requests at most in flight, for
  // the files of ANames in the order in which they will be fetched (an empty name
  // is never asked for ahead).
  TGetFileAhead(TNServer& AServer, int ADepth, std::vector<std::string> ANames, int AMaxSize);
  ~TGetFileAhead() override;
  TGetFileAhead(const TGetFileAhead&) = delete;
  TGetFileAhead& operator=(const TGetFileAhead&) = delete;

  // The engine is about to ask for the chunk of file AFile (index into the names)
  // from AOffset: the requests of the positions after it go ahead, those of
  // positions that it has passed are forgotten.
  void MoveTo(size_t AFile, int64_t AOffset);
  // The sizes of the files known beforehand (by index into the names; a negative
  // one is unknown): no chunk at or past a known size is asked for ahead. Called
  // before the first MoveTo.
  void LimitSizes(std::vector<int64_t> ASizes) { FSizes = std::move(ASizes); }
  bool TakeAnswer(const std::string& ATask, std::string& AData) override;

 private:
  // A chunk of a file: its index among the names and its offset.
  struct TPosition {
    size_t File = 0;
    int64_t Offset = 0;
    bool operator==(const TPosition&) const = default;
    bool operator<(const TPosition& AOther) const {
      return File != AOther.File ? File < AOther.File : Offset < AOther.Offset;
    }
  };
  struct TEntry {
    TPosition Position;
    std::string Text;
    bool Done = false;           // guarded by FLock
    std::string Answer;          // guarded by FLock
    std::exception_ptr Failure;  // guarded by FLock
  };
  using TEntryPtr = std::shared_ptr<TEntry>;

  // The positions from (AFile, AOffset) on whose requests go ahead, the first
  // included.
  std::vector<TPosition> Window(size_t AFile, int64_t AOffset) const;
  // Whether the file may have bytes at the offset (a known size says no past it).
  bool MayHave(size_t AFile, int64_t AOffset) const;
  // Forgets the requests of the positions before ANow (their answers go, a request
  // in flight is thrown away when it ends) and gives the positions of the window
  // that have no request yet.
  std::vector<TPosition> Forget(const TPosition& ANow, const std::vector<TPosition>& AWindow);
  void Work();
  // The engine's own request has ended (it moves on or takes the next answer):
  // the workers may fill its place. Under FLock.
  void EndOwnRequest();

  TNServer& FServer;
  size_t FDepth;
  std::vector<std::string> FNames;
  std::vector<int64_t> FSizes;  // main thread only
  int FMaxSize;
  std::mutex FLock;
  std::condition_variable FQueued;            // a request waits for a thread
  std::condition_variable FAnswered;          // a request ahead has ended
  std::map<std::string, TEntryPtr> FEntries;  // asked for and not yet taken; guarded by FLock
  std::deque<TEntryPtr> FQueue;               // waiting for a thread; guarded by FLock
  bool FStopping = false;                     // guarded by FLock
  int FTakers = 0;                            // waiting for an answer; guarded by FLock
  // Requests that the workers are sending, and whether the engine sends one itself
  // (one that was not asked for ahead, or not yet sent): together never more than
  // the depth. Guarded by FLock.
  size_t FSending = 0;
  bool FOwnRequest = false;
  std::atomic<bool> FGiveUp{false};           // the workers' transfers stop
  std::vector<std::thread> FWorkers;
};
