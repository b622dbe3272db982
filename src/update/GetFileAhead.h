// TGetFileAhead: the get_file requests of a download kept in flight ahead of the
// engine, on threads of their own over the session (the HTTP transport gives each
// request in flight a kept connection of its own). The engine still sends every
// request itself, in order, through the job layer: installed as the session's
// answers ahead, this object gives the session the answer of a request that it sent
// before with exactly the same text, or the failure of that sending, and the job
// layer checks and handles it as if it had just come.
// Each file's chunks go in the protocol's order: a file's next request is sent only
// when the answer before it has come, with the bytes received as its offset (read
// from that answer's root; an answer that cannot be read so ends the file's requests
// ahead, and the engine asks for its next chunk itself). What runs in parallel is
// whole files: besides the engine's file, the first chunks of the next files and
// then their next chunks as their answers come, up to a count of files at once. A
// file fetched whole ahead of the engine no longer counts, so the files in flight
// move on while the engine writes a large one, as long as the answers that wait for
// it stay under a size. A file's requests ask for no more bytes than its limit (the
// size that a trusted manifest lists, else the largest file allowed). Only as an
// explicit setting, for a server known to accept it, a file may also have chunks
// asked for ahead of its bytes (offsets a whole chunk apart, each below the limit).
// Requests of positions that the engine has passed are thrown away. A file without
// a name here (one the run refuses) is never asked for ahead.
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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/NServerMain.h"

// The text of the get_file request for a chunk of the server's file AName (as the
// instruction gives it) from AOffset, asking for AMaxSize bytes.
std::string GetFileRequest(const std::string& AName, int64_t AOffset, int AMaxSize);

// The length of the chunk that a get_file answer brings when the answer does not
// end the file, read from the start tag of its root alone; nothing when it ends the
// file, brings no data or cannot be read so.
std::optional<int64_t> ContinuingChunkLength(std::string_view AAnswer);

class TGetFileAhead : public INServerAnswersAhead {
 public:
  // A file to fetch: its name as the instruction gives it (empty: never asked for
  // ahead) and the most bytes that it may have.
  struct TFile {
    std::string Name;
    int64_t Limit = 0;
  };
  struct TSettings {
    int FilesInFlight = 1;     // files with requests in flight at once (at least 1)
    int ChunksAheadInFile = 0; // chunks of a file asked for ahead of its bytes
    int MaxSize = 100000;      // the chunk size asked for
    size_t MaxHeld = 48u << 20;  // answer text that may wait for the engine
  };

  // Installs itself on AServer, for the files in the order in which they will be
  // fetched.
  TGetFileAhead(TNServer& AServer, const TSettings& ASettings, std::vector<TFile> AFiles);
  ~TGetFileAhead() override;
  TGetFileAhead(const TGetFileAhead&) = delete;
  TGetFileAhead& operator=(const TGetFileAhead&) = delete;

  // The engine is about to ask for the chunk of file AFile (index into the files)
  // from AOffset: requests of the positions before it are forgotten, the files
  // after it go ahead.
  void MoveTo(size_t AFile, int64_t AOffset);
  bool TakeAnswer(const std::string& ATask, std::string& AData) override;
  // The answer of a request that the engine sent itself in place of a thread:
  // its file goes on from it as from an answer that a thread took.
  void Answered(const std::string& ATask, const std::string& AData) override;

 private:
  // A chunk of a file: its index among the files and its offset.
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
    // All guarded by FLock:
    bool Live = true;  // still to be taken (not forgotten, not taken)
    bool Done = false;
    std::string Answer;
    std::exception_ptr Failure;
    std::optional<int64_t> Continues;  // the chunk's length when the file goes on
  };
  using TEntryPtr = std::shared_ptr<TEntry>;
  // A file's requests in order. Open: the request at Tip is asked for (or the
  // engine sends it) and its answer awaited; else Tip is the next offset to ask.
  struct TChain {
    bool Started = false;
    bool Ended = false;
    bool Open = false;
    int64_t Tip = 0;
  };

  // All under FLock. Asks for what the files in flight need next; gives the
  // count of requests queued.
  size_t Plan();
  // Queues the request of a position unless it is asked for already; false when
  // its text cannot be made.
  bool Ask(const TPosition& APosition, size_t& AQueued);
  // Moves the file's chain past the answers that have come for its tip.
  void Advance(size_t AFile);
  void Drop(const TEntryPtr& AEntry);
  TEntryPtr EntryAt(const TPosition& APosition) const;
  // The engine's own request has ended (it moves on or takes the next answer):
  // the workers may fill its place.
  void EndOwnRequest();

  void Work();

  TNServer& FServer;
  TSettings FSettings;
  size_t FMaxSending;
  std::vector<TFile> FFiles;
  std::mutex FLock;
  std::condition_variable FQueued;    // a request waits for a thread
  std::condition_variable FAnswered;  // a request ahead has ended
  // Guarded by FLock:
  std::vector<TChain> FChains;
  size_t FCurrent = 0;                            // the engine's file
  std::map<std::string, TEntryPtr> FEntries;      // live requests by text
  std::map<TPosition, TEntryPtr> FPositions;      // the same by position
  std::deque<TEntryPtr> FQueue;                   // waiting for a thread
  size_t FHeld = 0;                               // answer text waiting for the engine
  bool FStopping = false;
  int FTakers = 0;                                // waiting for an answer
  // Requests that the workers are sending, and whether the engine sends one itself
  // (one that was not asked for ahead, or not yet sent): together never more than
  // the threads.
  size_t FSending = 0;
  bool FOwnRequest = false;
  // The request that the engine sends in place of a thread, and its position.
  std::string FOwnText;
  TPosition FOwnPosition;
  std::atomic<bool> FGiveUp{false};  // the workers' transfers stop
  std::vector<std::thread> FWorkers;
};
