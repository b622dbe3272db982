#include "StagingCopier.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/NSysUtils.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"

TStagingCopier::TStagingCopier(std::vector<TCopy> APlan, int AThreads, size_t AAhead)
    : FAhead(AAhead) {
  FJobs.reserve(APlan.size());
  for (TCopy& Copy : APlan) FJobs.push_back(TJob{std::move(Copy), TState::Waiting, {}});
  if (FJobs.empty()) return;
  try {
    for (int I = 0; I < AThreads; ++I) FThreads.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads (or none) only make the run slower: Take hands every copy that
    // no thread has started back to the engine, which copies it itself.
  }
}

TStagingCopier::~TStagingCopier() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
  }
  FWork.notify_all();
  for (std::thread& Thread : FThreads) Thread.join();
  if (FTaken < FJobs.size()) UndoUntaken();
}

// Removes what the copies that the engine never took have made: their files, then
// the folders they made that no taken copy needs, deepest first. Each step is best
// effort: a file or folder that cannot go stays as a leftover that no transaction
// refers to, which is what a failed run leaves anyway.
void TStagingCopier::UndoUntaken() {
  std::unordered_set<std::string> Needed;  // the folders of taken copies and their parents
  for (size_t I = 0; I < FTaken; ++I)
    for (std::string Folder = ExtractFileDir(FJobs[I].Copy.Staged);
         !Folder.empty() && Needed.insert(Folder).second;)
      Folder = ExtractFileDir(Folder);
  std::vector<std::string> Folders;
  for (size_t I = FTaken; I < FJobs.size(); ++I) {
    const TJob& Job = FJobs[I];
    if (Job.State == TState::Copied || Job.State == TState::Failed)
      FileSystem().DeleteFile(Job.Copy.Staged);
    for (const std::string& Folder : Job.MadeFolders)
      if (!Needed.count(Folder)) Folders.push_back(Folder);
  }
  // A folder's path is longer than its parent's.
  std::sort(Folders.begin(), Folders.end(), [](const std::string& A, const std::string& B) {
    return A.size() > B.size() || (A.size() == B.size() && A < B);
  });
  Folders.erase(std::unique(Folders.begin(), Folders.end()), Folders.end());
  for (const std::string& Folder : Folders)
    FileSystem().RemoveDir(Folder);  // only an empty one goes
}

TStagingCopier::TOutcome TStagingCopier::Take(const std::string& AStaged) {
  std::unique_lock<std::mutex> Lock(FLock);
  if (FTaken >= FJobs.size() || FJobs[FTaken].Copy.Staged != AStaged) return TOutcome::NotCopied;
  size_t Index = FTaken++;
  TJob& Job = FJobs[Index];
  if (Index >= FNext) {
    // No thread has reached it: the caller's own copy is as quick as any.
    FNext = Index + 1;
    Job.State = TState::Skipped;
  } else if (FIdle > 0 && CanStart() && FTaken + FAhead - FNext >= FAhead / 2) {
    // Idle threads go on once half the files ahead are free again, not at every
    // file: waking a thread costs about as much as a small copy.
    FWork.notify_all();
  }
  // While its copy runs, this thread copies the next file that no thread has started.
  while (Job.State == TState::Running) {
    if (CanStart()) {
      RunNext(Lock);
      continue;
    }
    FWaiting = true;
    FDone.wait(Lock);
    FWaiting = false;
  }
  if (Job.State == TState::Copied) return TOutcome::Copied;
  return Job.State == TState::Failed ? TOutcome::Failed : TOutcome::NotCopied;
}

bool TStagingCopier::CanStart() const {
  return !FStopping && !FFailed && FNext < FJobs.size() && FNext < FTaken + FAhead;
}

void TStagingCopier::RunNext(std::unique_lock<std::mutex>& ALock) {
  TJob& Job = FJobs[FNext++];
  Job.State = TState::Running;
  ALock.unlock();
  TState Outcome = Run(Job);
  ALock.lock();
  Job.State = Outcome;
  if (Outcome == TState::Failed) FFailed = true;  // the engine stops there
  if (FWaiting) FDone.notify_one();
}

void TStagingCopier::Work() {
  std::unique_lock<std::mutex> Lock(FLock);
  for (;;) {
    if (CanStart()) {
      RunNext(Lock);
      continue;
    }
    if (FStopping || FFailed || FNext >= FJobs.size()) return;
    ++FIdle;
    FWork.wait(Lock);  // until a copy is taken and the next one may start
    --FIdle;
  }
}

TStagingCopier::TState TStagingCopier::Run(TJob& AJob) {
  try {
    MakeFolder(AJob);
    if (FileSystem().CopyFile(AJob.Copy.Source, AJob.Copy.Staged, true)) return TState::Copied;
    return GetLastOSError() == EEXIST ? TState::Existed : TState::Failed;
  } catch (const std::exception&) {
    return TState::Failed;  // reported by the engine as the failed copy of this file
  }
}

// Creates the staged file's folder with its missing parents, once per folder, and
// remembers which of them this job made. A folder that cannot be made shows as the
// failed copy.
void TStagingCopier::MakeFolder(TJob& AJob) {
  std::string Folder = ExtractFileDir(AJob.Copy.Staged);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (Folder.empty() || FFolders.count(Folder)) return;
  }
  for (std::string Path = Folder; !Path.empty() && !FileSystem().DirectoryExists(Path);) {
    AJob.MadeFolders.push_back(Path);
    std::string Parent = ExtractFileDir(Path);
    if (Parent == Path) break;
    Path = Parent;
  }
  if (!AJob.MadeFolders.empty() && !FileSystem().ForceDirectories(Folder)) return;
  std::lock_guard<std::mutex> Guard(FLock);
  FFolders.insert(Folder);
}
