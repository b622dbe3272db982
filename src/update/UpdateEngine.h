// The update engines' common ground: IUpdateEngine, the interface through which the
// run controller drives an engine (shared ownership: an engine lives as long as a
// reference to it), and TUpdateEngine, the base of the engines with the operations
// around an update: the client folder, the first reachable folder of a list, the
// start of a new updater, the masks of resources, and moving a file aside before it
// is replaced. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/XMLUtils.h"
#include "update/ClientPaths.h"

class IUpdateEngine {
 public:
  virtual ~IUpdateEngine() = default;
  // The resource names that the description marks required.
  virtual std::vector<std::string> GetResNames() = 0;
  // Once before updating.
  virtual void Prepare() = 0;
  // Once after updating, also after a failure.
  virtual void Finish() = 0;
  // Whether the reference copy differs from the client folder for the engine's own
  // resource names; nothing on disk changes.
  virtual bool IsUpdateNeeded() = 0;
  // Brings the client folder level with the reference copy for the resources;
  // raises after rolling back on failure. A stop request (RunStop.h) is acted on
  // before each file is staged (ERunStopped, after the rollback), never during the
  // commit.
  virtual void UpdateFiles(const std::vector<std::string>& AResNames) = 0;
  // Switches that make another updater process use the same reference copy.
  virtual std::string GetEngineParams() = 0;
};

class TUpdateEngine : public IUpdateEngine {
 public:
  // Takes the client folder and the resource description of the process-wide
  // parameters (raising the XML helpers' errors for an unusable description).
  TUpdateEngine();

  std::vector<std::string> GetResNames() final { return FResNames; }
  void Prepare() override {}
  void Finish() override {}
  std::string GetEngineParams() override { return ""; }

  // The client folder: the running program's folder, native, with a trailing
  // separator; or the folder set by SetExePathOverride.
  static std::string GetExePath();
  // Makes GetExePath give this folder (tests drive the engines against temporary
  // folders with it); empty ends the override.
  static void SetExePathOverride(const std::string& AFolder);
  // The first item of the ";"-separated list that names an existing folder, as
  // written in the list (trimmed). None: logs "Ни один путь из списка <list> не
  // доступен. " and raises ENError with that text, or gives "" when ARaiseException
  // is false.
  static std::string LookupPath(const std::string& APathes, bool ARaiseException);
  // Starts updater.exe of the client folder with this program's switches,
  // "/ROOTPROCESS:<own id>", "/UPDATEMODE" unless interactive, and AEngineParams;
  // neither waits for it nor checks that it started.
  static void StartUpdater(bool AInteractive, const std::string& AEngineParams);
  // The PATH masks of the named resources (names without regard to case), each
  // once (case ignored), in order of first appearance. Raises "XML format error:
  // child node with name "RESOURCE"/"ITEM" not found" for a broken description.
  std::vector<std::string> GetResourceMasks(const std::vector<std::string>& AResNames) const;
  // Records in the transaction that an existing file is replaced or removed by
  // the commit, which keeps its old version as "<file>.~del" (a stale file of that
  // name is removed now). The file stays in place and usable until the commit.
  static void MoveFileAside(const std::string& AFileName);

 protected:
  // The client folder's names as the current run sees them: made on first use;
  // an update run starts with a new one (NewResolver).
  TClientPathResolver& Resolver();
  void NewResolver();

  std::string FExePath;
  TXMLRoot FResData;
  TXMLRoot FResDataElement;
  std::vector<std::string> FResNames;

 private:
  std::unique_ptr<TClientPathResolver> FResolver;
};

class TProgForm;

// The progress window of an update run, as the engines show it when the progress
// setting is on: caption "Обновление файлов программы", status line "Процесс
// обновления..", shown and repainted, and installed as the process-wide ProgForm.
// When the scope ends the reference is cleared and the window destroyed.
class TUpdateProgressScope {
 public:
  // Clears the process-wide reference; makes the window only when AShow. AMax 0:
  // the maximum is set later.
  TUpdateProgressScope(bool AShow, int AMax);
  ~TUpdateProgressScope();
  TUpdateProgressScope(const TUpdateProgressScope&) = delete;
  TUpdateProgressScope& operator=(const TUpdateProgressScope&) = delete;

 private:
  std::unique_ptr<TProgForm> FForm;
};

