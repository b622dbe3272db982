#include "GetFileAhead.h"

#include <algorithm>

#include <pugixml.hpp>

#include "common/Variants.h"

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

std::optional<int64_t> ContinuingChunkLength(std::string_view AAnswer) {
  // The root's start tag, after a declaration and comments.
  size_t At = 0;
  for (;;) {
    At = AAnswer.find_first_not_of(" \t\r\n", At);
    if (At == std::string_view::npos || AAnswer[At] != '<') return std::nullopt;
    std::string_view Close = AAnswer.substr(At).starts_with("<?")     ? "?>"
                             : AAnswer.substr(At).starts_with("<!--") ? "-->"
                                                                      : "";
    if (Close.empty()) break;
    At = AAnswer.find(Close, At);
    if (At == std::string_view::npos) return std::nullopt;
    At += Close.size();
  }
  if (AAnswer.substr(At).starts_with("<!")) return std::nullopt;
  size_t End = At + 1;
  for (char Quote = 0; End < AAnswer.size(); ++End) {
    char C = AAnswer[End];
    if (Quote != 0) {
      if (C == Quote) Quote = 0;
    } else if (C == '"' || C == '\'') {
      Quote = C;
    } else if (C == '>') {
      break;
    }
  }
  if (End >= AAnswer.size()) return std::nullopt;
  std::string Tag(AAnswer.substr(At, End - At));
  if (Tag.back() != '/') Tag += '/';
  Tag += '>';
  pugi::xml_document Doc;
  if (!Doc.load_string(Tag.c_str())) return std::nullopt;
  pugi::xml_node Root = Doc.document_element();
  try {
    if (StrToBool(Root.attribute("finished").value())) return std::nullopt;
    int Length = StrToInt(Root.attribute("part_size").value());
    if (Length > 0) return Length;
  } catch (const std::exception&) {
    // on purpose: the engine reads the whole answer and meets the failure there
  }
  return std::nullopt;
}

TGetFileAhead::TGetFileAhead(TNServer& AServer, const TSettings& ASettings, std::vector<TFile> AFiles)
    : FServer(AServer),
      FSettings(ASettings),
      FMaxSending(static_cast<size_t>(std::max(ASettings.FilesInFlight, 1)) *
                  static_cast<size_t>(1 + std::max(ASettings.ChunksAheadInFile, 0))),
      FFiles(std::move(AFiles)),
      FChains(FFiles.size()) {
  FSettings.FilesInFlight = std::max(FSettings.FilesInFlight, 1);
  FSettings.ChunksAheadInFile = std::max(FSettings.ChunksAheadInFile, 0);
  try {
    for (size_t I = 0; I < FMaxSending; ++I) FWorkers.emplace_back([this] { Work(); });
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

void TGetFileAhead::MoveTo(size_t AFile, int64_t AOffset) {
  if (AFile >= FFiles.size() || FFiles[AFile].Name.empty()) return;
  size_t Queued = 0;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    EndOwnRequest();
    TPosition Now{AFile, AOffset};
    while (!FPositions.empty() && FPositions.begin()->first < Now) Drop(FPositions.begin()->second);
    FCurrent = AFile;
    // Without a request of this position the engine's offset is where the file
    // goes on (the engine sent the request before itself, or its answer could not
    // be read ahead). With one (asked for ahead of the bytes before it), the file
    // goes on from its answer.
    TChain& Chain = FChains[AFile];
    if (!EntryAt(Now)) {
      Chain = TChain{true, false, false, AOffset};
    } else if (!Chain.Started || Chain.Tip < AOffset) {
      Chain = TChain{true, false, true, AOffset};
      Advance(AFile);
    }
    Queued = Plan();
  }
  // One thread woken for each request: a wake-up costs more than the work of a
  // chunk on some machines.
  for (size_t I = 0; I < Queued; ++I) FQueued.notify_one();
}

size_t TGetFileAhead::Plan() {
  size_t Queued = 0, Active = 0;
  for (size_t File = FCurrent; File < FFiles.size() && Active < static_cast<size_t>(FSettings.FilesInFlight);
       ++File) {
    if (FFiles[File].Name.empty()) continue;
    TChain& Chain = FChains[File];
    // Answers that wait for the engine hold the files after its own.
    bool Room = File == FCurrent || FHeld < FSettings.MaxHeld;
    if (!Chain.Started) {
      if (!Room) break;
      Chain.Started = true;
    }
    if (Chain.Ended) continue;
    ++Active;
    if (!Room) continue;
    if (!Chain.Open) {
      if (!Ask({File, Chain.Tip}, Queued)) {
        Chain.Ended = true;  // the engine meets the same failure when it asks
        continue;
      }
      Chain.Open = true;
    }
    // Chunks ahead of the file's bytes, only where the settings ask for them.
    for (int Ahead = 1; Ahead <= FSettings.ChunksAheadInFile; ++Ahead) {
      int64_t At = Chain.Tip + static_cast<int64_t>(Ahead) * FSettings.MaxSize;
      if (At >= FFiles[File].Limit || !Ask({File, At}, Queued)) break;
    }
  }
  return Queued;
}

bool TGetFileAhead::Ask(const TPosition& APosition, size_t& AQueued) {
  if (EntryAt(APosition)) return true;
  auto Entry = std::make_shared<TEntry>();
  Entry->Position = APosition;
  try {
    Entry->Text = WaitedJobText(FServer, GetFileRequest(FFiles[APosition.File].Name, APosition.Offset,
                                                        FSettings.MaxSize));
  } catch (const std::exception&) {
    return false;  // on purpose: the engine meets the same failure when it asks for the chunk
  }
  if (FEntries.count(Entry->Text)) return true;
  FQueue.push_back(Entry);
  FEntries.emplace(Entry->Text, Entry);
  FPositions.emplace(APosition, std::move(Entry));
  ++AQueued;
  return true;
}

void TGetFileAhead::Advance(size_t AFile) {
  TChain& Chain = FChains[AFile];
  while (Chain.Open && !Chain.Ended) {
    TEntryPtr Tip = EntryAt({AFile, Chain.Tip});
    if (!Tip || !Tip->Done) return;  // its answer is still awaited
    int64_t Next = Tip->Continues ? Chain.Tip + *Tip->Continues : -1;
    if (Tip->Failure || !Tip->Continues || Next > FFiles[AFile].Limit) {
      Chain.Ended = true;
      return;
    }
    Chain.Tip = Next;
    Chain.Open = EntryAt({AFile, Next}) != nullptr;  // asked for ahead of its bytes
  }
}

void TGetFileAhead::Drop(const TEntryPtr& AEntry) {
  AEntry->Live = false;
  if (AEntry->Done) FHeld -= AEntry->Answer.size();
  std::erase(FQueue, AEntry);
  FEntries.erase(AEntry->Text);
  FPositions.erase(AEntry->Position);
}

TGetFileAhead::TEntryPtr TGetFileAhead::EntryAt(const TPosition& APosition) const {
  auto It = FPositions.find(APosition);
  return It == FPositions.end() ? nullptr : It->second;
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
    // Not yet sent: the caller sends it itself rather than wait for a thread, when
    // that keeps to the threads' count; else it goes first to the next free thread.
    if (auto Queued = std::find(FQueue.begin(), FQueue.end(), Entry); Queued != FQueue.end()) {
      if (FSending < FMaxSending) {
        Drop(Entry);
        FOwnRequest = true;
        FOwnText = Entry->Text;
        FOwnPosition = Entry->Position;
        return false;
      }
      FQueue.erase(Queued);
      FQueue.push_front(Entry);
    }
    ++FTakers;
    FAnswered.wait(Guard, [&] { return Entry->Done; });
    --FTakers;
    if (Entry->Live) Drop(Entry);
  }
  if (Entry->Failure) std::rethrow_exception(Entry->Failure);
  AData = std::move(Entry->Answer);
  return true;
}

void TGetFileAhead::Answered(const std::string& ATask, const std::string& AData) {
  std::optional<int64_t> Continues = ContinuingChunkLength(AData);
  size_t Queued = 0;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FStopping || ATask != FOwnText) return;
    FOwnText.clear();
    TChain& Chain = FChains[FOwnPosition.File];
    if (FOwnPosition.File < FCurrent || !Chain.Open || Chain.Ended || Chain.Tip != FOwnPosition.Offset) return;
    int64_t Next = Continues ? Chain.Tip + *Continues : -1;
    if (!Continues || Next > FFiles[FOwnPosition.File].Limit) {
      Chain.Ended = true;
    } else {
      Chain.Tip = Next;
      Chain.Open = EntryAt({FOwnPosition.File, Next}) != nullptr;
      Advance(FOwnPosition.File);
    }
    Queued = Plan();
  }
  for (size_t I = 0; I < Queued; ++I) FQueued.notify_one();
}

void TGetFileAhead::Work() {
  SetRequestGiveUpFlag(&FGiveUp);
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    FQueued.wait(Guard, [this] {
      return FStopping || (!FQueue.empty() && FSending + (FOwnRequest ? 1 : 0) < FMaxSending);
    });
    if (FStopping) return;
    TEntryPtr Entry = FQueue.front();
    FQueue.pop_front();
    ++FSending;
    Guard.unlock();
    std::string Answer;
    std::exception_ptr Failure;
    std::optional<int64_t> Continues;
    try {
      FServer.SendJob(Entry->Text, Answer);
      Continues = ContinuingChunkLength(Answer);
    } catch (...) {
      Failure = std::current_exception();  // kept for whoever takes the answer
    }
    Guard.lock();
    --FSending;
    Entry->Answer = std::move(Answer);
    Entry->Failure = Failure;
    Entry->Continues = Continues;
    Entry->Done = true;
    size_t Queued = 0;
    if (Entry->Live && !FStopping) {
      FHeld += Entry->Answer.size();
      Advance(Entry->Position.File);
      Queued = Plan();
    }
    if (FTakers > 0) FAnswered.notify_all();
    for (size_t I = 0; I < Queued; ++I) FQueued.notify_one();
  }
}

void TGetFileAhead::EndOwnRequest() {
  if (!FOwnRequest) return;
  FOwnRequest = false;
  FQueued.notify_all();
}
