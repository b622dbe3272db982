#include "GetFileAhead.h"

#include <algorithm>

#include "jobs/NServerJobs.h"
#include "server/RequestGiveUp.h"

namespace {

std::string EscapeAttribute(const std::string& AText) {
  std::string Escaped;
  Escaped.reserve(AText.size());
  for (char C : AText) {
    if (C == '&')
      Escaped += "&amp;";
    else if (C == '<')
      Escaped += "&lt;";
    else if (C == '"')
      Escaped += "&quot;";
    else
      Escaped += C;
  }
  return Escaped;
}

}  // namespace

std::string GetFileRequest(const std::string& AName, int64_t AOffset, int AMaxSize) {
  return "<CLIENTUPDATE action=\"get_file\" file_name=\"" + EscapeAttribute(AName) +
         "\" max_size=\"" + std::to_string(AMaxSize) + "\" offset = \"" + std::to_string(AOffset) +
         "\"/>";
}

TGetFileAhead::TGetFileAhead(TNServer& AServer, int ADepth, std::vector<std::string> ANames,
                             int AMaxSize)
    : FServer(AServer),
      FDepth(static_cast<size_t>(std::max(ADepth, 1))),
      FNames(std::move(ANames)),
      FMaxSize(AMaxSize) {
  try {
    for (size_t I = 0; I < FDepth; ++I) FWorkers.emplace_back([this] { Work(); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FStopping = true;
    }
    FQueued.notify_all();
    for (std::thread& Worker : FWorkers) Worker.join();
    throw;
  }
  FServer.SetAnswersAhead(this);
}

TGetFileAhead::~TGetFileAhead() {
  FServer.SetAnswersAhead(nullptr);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
    FQueue.clear();
  }
  // Nobody takes the answers any more: a request in flight gives up rather than
  // keep the run waiting for a slow server.
  FGiveUp.store(true);
  FQueued.notify_all();
  for (std::thread& Worker : FWorkers) Worker.join();
}

std::vector<TGetFileAhead::TPosition> TGetFileAhead::Window(size_t AFile, int64_t AOffset) const {
  std::vector<TPosition> Positions{{AFile, AOffset}};
  // A file that has not answered yet is most often one chunk long.
  if (AOffset == 0)
    for (size_t Next = AFile + 1; Next < FNames.size() && Positions.size() <= FDepth; ++Next)
      if (!FNames[Next].empty()) Positions.push_back({Next, 0});
  for (int64_t At = AOffset + FMaxSize; Positions.size() <= FDepth && MayHave(AFile, At); At += FMaxSize)
    Positions.push_back({AFile, At});
  return Positions;
}

bool TGetFileAhead::MayHave(size_t AFile, int64_t AOffset) const {
  return AFile >= FSizes.size() || FSizes[AFile] < 0 || AOffset < FSizes[AFile];
}

void TGetFileAhead::MoveTo(size_t AFile, int64_t AOffset) {
  if (AFile >= FNames.size() || FNames[AFile].empty()) return;
  std::vector<TPosition> Missing = Forget({AFile, AOffset}, Window(AFile, AOffset));
  std::vector<TEntryPtr> Added;
  for (const TPosition& Position : Missing) {
    auto Entry = std::make_shared<TEntry>();
    Entry->Position = Position;
    try {
      Entry->Text =
          WaitedJobText(FServer, GetFileRequest(FNames[Position.File], Position.Offset, FMaxSize));
    } catch (const std::exception&) {
      continue;  // on purpose: the engine meets the same failure when it asks for the chunk
    }
    Added.push_back(std::move(Entry));
  }
  size_t Queued = 0;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    EndOwnRequest();
    for (TEntryPtr& Entry : Added) {
      if (FEntries.count(Entry->Text)) continue;
      FQueue.push_back(Entry);
      FEntries.emplace(Entry->Text, std::move(Entry));
      ++Queued;
    }
  }
  // One thread woken for each request: a wake-up costs more than the work of a
  // chunk on some machines.
  for (size_t I = 0; I < Queued; ++I) FQueued.notify_one();
}

std::vector<TGetFileAhead::TPosition> TGetFileAhead::Forget(const TPosition& ANow,
                                                            const std::vector<TPosition>& AWindow) {
  std::vector<TPosition> Missing = AWindow;
  std::lock_guard<std::mutex> Guard(FLock);
  for (auto It = FEntries.begin(); It != FEntries.end();) {
    const TPosition& At = It->second->Position;
    std::erase(Missing, At);
    if (At < ANow) {
      std::erase(FQueue, It->second);
      It = FEntries.erase(It);
    } else {
      ++It;
    }
  }
  return Missing;
}

bool TGetFileAhead::TakeAnswer(const std::string& ATask, std::string& AData) {
  TEntryPtr Entry;
  {
    std::unique_lock<std::mutex> Guard(FLock);
    EndOwnRequest();
    auto It = FEntries.find(ATask);
    if (It == FEntries.end()) {
      FOwnRequest = true;  // the caller sends it
      return false;
    }
    Entry = It->second;
    FEntries.erase(It);
    // Not yet sent: the caller sends it itself rather than wait for a thread, when
    // that keeps to the depth; else it goes first to the next free thread.
    if (auto Queued = std::find(FQueue.begin(), FQueue.end(), Entry); Queued != FQueue.end()) {
      FQueue.erase(Queued);
      if (FSending < FDepth) {
        FOwnRequest = true;
        return false;
      }
      FQueue.push_front(Entry);
    }
    ++FTakers;
    FAnswered.wait(Guard, [&] { return Entry->Done; });
    --FTakers;
  }
  if (Entry->Failure) std::rethrow_exception(Entry->Failure);
  AData = std::move(Entry->Answer);
  return true;
}

void TGetFileAhead::Work() {
  SetRequestGiveUpFlag(&FGiveUp);
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    FQueued.wait(Guard, [this] {
      return FStopping || (!FQueue.empty() && FSending + (FOwnRequest ? 1 : 0) < FDepth);
    });
    if (FStopping) return;
    TEntryPtr Entry = FQueue.front();
    FQueue.pop_front();
    ++FSending;
    Guard.unlock();
    std::string Answer;
    std::exception_ptr Failure;
    try {
      FServer.SendJob(Entry->Text, Answer);
    } catch (...) {
      Failure = std::current_exception();  // kept for whoever takes the answer
    }
    Guard.lock();
    --FSending;
    Entry->Answer = std::move(Answer);
    Entry->Failure = Failure;
    Entry->Done = true;
    if (FTakers > 0) FAnswered.notify_all();
  }
}

void TGetFileAhead::EndOwnRequest() {
  if (!FOwnRequest) return;
  FOwnRequest = false;
  FQueued.notify_all();
}
