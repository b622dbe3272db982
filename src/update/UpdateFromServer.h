// TUpdateFromServer: the engine that brings the client folder level with the copy
// that the application server holds. It sends the server the catalogue of the local
// files with their CRC-32s, the server answers what to copy and what to delete, each
// file comes in chunks into "<target>.~new", and the process-wide transaction swaps
// everything in or rolls it back. When the parameters name a separate update server,
// that session is the process-wide one from Prepare to Finish. Owned through
// IUpdateEngine by the run controller; main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/XMLUtils.h"
#include "update/UpdateEngine.h"

class TFilesList;
class TGetFileAhead;
class TManifestGuard;
class TNServer;
class TSha256;
class TWriteBehind;

class TUpdateFromServer : public TUpdateEngine {
 public:
  // The size of the chunks asked for.
  static constexpr int MaxChunkSize = 100000;
  // The largest file fetched unless the settings file's "MaxFileSizeMB" says
  // otherwise.
  static constexpr int DefaultMaxFileSizeMB = 1024;
  // The files whose get_file requests are in flight at once unless the settings
  // file's "RequestsInFlight" says otherwise (1: each request after the answer
  // before). A file's own chunks go one after the other unless "ChunksAheadInFile"
  // (default 0) asks for that many ahead of its bytes, for a server known to
  // accept it.
  static constexpr int DefaultRequestsInFlight = 8;

  TUpdateFromServer();
  // Puts the main session back if Finish was never reached.
  ~TUpdateFromServer() override;

  // Logs the start and, when the parameters name an update server, opens a session
  // with it and makes it the process-wide one (its failure passes on).
  void Prepare() override;
  // Makes the main session the process-wide one again and closes the update
  // server's session.
  void Finish() override;
  // Whether the server names any file to copy or delete for the engine's resources.
  bool IsUpdateNeeded() override;
  void UpdateFiles(const std::vector<std::string>& AResNames) override;

  // Sends the catalogue of the client folder for the resources' masks and gives the
  // root of the server's answer (warnings and hints shown and removed).
  TXMLRoot CompareFiles(const std::vector<std::string>& AResNames);
  // Adds a FILE element (NAME, SIZE, TIME, CRC) for each local file of the masks.
  // Raises ENError (also logged) when the client folder is missing.
  void AddLocalFiles(const std::vector<std::string>& AMasks, pugi::xml_node AFileElement);
  // Fetches one file into "<target>.~new" (or keeps one staged before whose CRC-32
  // is ACRC) and records it in the transaction.
  void DownloadFile(const std::string& AName, uint32_t ACRC);

 private:
  // Raises ENError "Не удалось обновить файл: <name>" unless the name stays inside
  // the client folder, also through the links on its way.
  void CheckName(const std::string& AName);
  void CheckInside(const std::string& AName, const std::string& APath);
  bool IsInside(const std::string& APath);
  std::string ResolvedFilePath(const std::string& APath);
  // The target path of a server name (the server's copy of the client's server
  // library goes beside it).
  std::string LocalTarget(const std::string& AName);
  // Whether the name passes the checks of DownloadFile as the folder is now: only
  // such names are asked for ahead.
  bool MayFetch(const std::string& AName);
  // The native path of a checked name below the client folder, in the spelling of
  // the files and folders that exist.
  std::string TargetPath(const std::string& AName);
  void RemoveFile(const std::string& AName);
  // What a download has received so far: its size and CRC-32; with a trusted key
  // also its SHA-256 and the size that the manifest lists.
  struct TDownload {
    int64_t Offset = 0;
    std::string Head;  // the file's first bytes, up to four
    uint32_t Crc = 0;
    std::unique_ptr<TSha256> Sha;
    int64_t Listed = 0;
  };

  // With a trusted key: the server's manifest is accepted before the comparison,
  // and the server's instructions must keep to it (TManifestGuard): copies listed,
  // no listed file deleted, deletions only of the client's files of the masks. The
  // manifest's own names are dropped from the instructions.
  void AcceptServerManifest();
  std::string FetchWhole(const char* AName, size_t AMaxSize);
  void GuardInstructions(std::vector<pugi::xml_node>& AFiles);
  void CheckDownload(const std::string& AName, const std::string& AStaged, TDownload& AGot);

  // Fetches the chunks into the staged file, made anew, and gives it the size and
  // the time of the last answer. Fails when an answer brings no data without
  // ending the file, when the file grows past MaxFileSize(), and when ACRC is not
  // 0 and differs from the CRC-32 of what came (the staged file is then removed).
  // Gives the file's first bytes (up to four).
  std::string FetchChunks(const std::string& AName, const std::string& AStaged, uint32_t ACRC);
  size_t TakeChunk(const std::string& AName, pugi::xml_node AAnswer, TWriteBehind& AWriter, TDownload& AGot);
  // With a manifest: the file has more bytes than it lists.
  [[noreturn]] static void RefuseOversize(const std::string& AName, int64_t AListed);
  [[noreturn]] void RefuseDownload(const std::string& AName, const std::string& AStaged, uint32_t AGot,
                                   uint32_t AExpected);
  // Sends one request and gives the root of the answer; an answer without a
  // document element fails.
  TXMLRoot Request(const std::string& ARequest, const char* AAction);
  // The requests ahead of the files that UpdateFiles fetches; none with one request
  // in flight.
  std::unique_ptr<TGetFileAhead> StartAhead(const std::vector<std::string>& ANames) const;
  // The most bytes that a download of the file may bring: the size that a trusted
  // manifest lists, else the largest file allowed.
  int64_t SizeLimit(const std::string& AName) const;

  // The largest file that a download may give (the answers carry no size).
  int64_t FMaxFileSize = 0;
  int FRequestsInFlight = 1;
  int FChunksAheadInFile = 0;
  // The requests ahead while UpdateFiles runs, and the index of the file being
  // fetched among its copies.
  std::unique_ptr<TGetFileAhead> FAhead;
  size_t FAheadFile = 0;
  std::unique_ptr<TNServer> FUpdateServer;
  // The main session while the update server's session is the process-wide one.
  TNServer* FSaveServer = nullptr;
  // Staged names that earlier runs left, found by the last catalogue.
  std::vector<std::string> FLeftovers;
  std::string FRealExePath;
  // The folders of the client folder that IsInside has resolved, by their path.
  std::unordered_map<std::string, std::string> FResolvedFolders;
  // The checks of a signed update (none without a trusted key), and the client's
  // files of the masks as the last catalogue found them.
  std::unique_ptr<TManifestGuard> FGuard;
  std::unique_ptr<TFilesList> FLocal;
};
