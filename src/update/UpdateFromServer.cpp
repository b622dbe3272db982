#include "UpdateFromServer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "common/Base64.h"
#include "common/DateTime.h"
#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "common/Variants.h"
#include "jobs/NError.h"
#include "jobs/NServerHandlers.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"
#include "server/NServerDefaultTasks.h"
#include "server/NServerMain.h"
#include "settings/ClientIniParams.h"
#include "ui/Application.h"
#include "ui/Prog_Form.h"
#include "update/ClientPaths.h"
#include "update/CommitJournal.h"
#include "update/FileCatalogue.h"
#include "update/GetFileAhead.h"
#include "update/InUseRetry.h"
#include "update/ManifestGuard.h"
#include "update/RunStop.h"
#include "update/ServerParams.h"
#include "update/UpdaterTransaction.h"
#include "update/WriteBehind.h"

namespace {

bool IsElementNamed(pugi::xml_node ANode, const char* AName) {
  return ANode.type() == pugi::node_element && std::strcmp(ANode.name(), AName) == 0;
}

// Every element of the name below the root, in document order.
std::vector<pugi::xml_node> ElementsBelow(pugi::xml_node ARoot, const char* AName) {
  std::vector<pugi::xml_node> Found;
  pugi::xml_node Node = ARoot.first_child();
  while (Node && Node != ARoot) {
    if (IsElementNamed(Node, AName)) Found.push_back(Node);
    if (Node.first_child()) {
      Node = Node.first_child();
      continue;
    }
    while (Node != ARoot && !Node.next_sibling()) Node = Node.parent();
    if (Node != ARoot) Node = Node.next_sibling();
  }
  return Found;
}

pugi::xml_node FirstElementBelow(pugi::xml_node ARoot, const char* AName) {
  return ARoot.find_node([AName](pugi::xml_node ANode) { return IsElementNamed(ANode, AName); });
}

// The CRC of a copy instruction: a decimal number of which the low 32 bits count;
// anything else stands for "no CRC given".
uint32_t InstructionCRC(pugi::xml_node AFile) {
  std::string_view Text = AFile.attribute("CRC").value();
  int64_t Signed = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Signed);
  if (Error == std::errc() && End == Text.data() + Text.size()) return static_cast<uint32_t>(Signed);
  uint64_t Unsigned = 0;
  auto [UEnd, UError] = std::from_chars(Text.data(), Text.data() + Text.size(), Unsigned);
  if (UError == std::errc() && UEnd == Text.data() + Text.size()) return static_cast<uint32_t>(Unsigned);
  return 0;
}

// A copy instruction for the manifest or its signature: with a trusted key they
// describe the release and are no client files.
bool IsManifestCopy(pugi::xml_node AFile) {
  return std::strcmp(AFile.attribute("action").value(), "copy") == 0 &&
         TManifestGuard::IsManifestName(AFile.attribute("NAME").value());
}

[[noreturn]] void RaiseNameRefused(const std::string& AName) {
  throw ENError("Не удалось обновить файл: " + AName, -1);
}

// The name without the one leading backslash that the server may put in front.
std::string RelativeName(const std::string& AName) {
  return !AName.empty() && AName.front() == '\\' ? AName.substr(1) : AName;
}

// The staged file gets the file's time from the last answer, to two seconds, unless
// the answer gives none or one before 1980.
void SetStagedTime(const std::string& AStaged, pugi::xml_attribute ATime) {
  if (!ATime) return;
  TDateTime Time = TextToDateTime(ATime.value());
  if (Time < EncodeDate(1980, 1, 1)) return;
  if (!FileSystem().SetFileTime(AStaged, DecodeDateTime(Time))) RaiseLastOSError();
}

// The staged file takes the mode of the file that it replaces (now moved aside); a
// new file becomes executable when it is a program, so that the client started
// again after the update can run. AHead: the first bytes of a file fetched now.
void SetStagedMode(const std::string& AStaged, const std::string& AReplaced, const std::optional<std::string>& AHead) {
  bool Done = !AReplaced.empty() ? FileSystem().CopyMode(AReplaced, AStaged)
              : AHead            ? FileSystem().MakeExecutableIfProgram(AStaged, *AHead)
                                 : FileSystem().MakeProgramExecutable(AStaged);
  if (!Done) RaiseLastOSError();
}

int64_t MaxFileSizeSetting() {
  return static_cast<int64_t>(GetConnectionNumber("MaxFileSizeMB", TUpdateFromServer::DefaultMaxFileSizeMB, 1)) << 20;
}

int RequestsInFlightSetting() {
  return GetConnectionNumber("RequestsInFlight", TUpdateFromServer::DefaultRequestsInFlight, 1);
}

int ChunksAheadInFileSetting() { return GetConnectionNumber("ChunksAheadInFile", 0, 0); }

}  // namespace

TUpdateFromServer::TUpdateFromServer()
    : FMaxFileSize(MaxFileSizeSetting()),
      FRequestsInFlight(RequestsInFlightSetting()),
      FChunksAheadInFile(ChunksAheadInFileSetting()) {}

TUpdateFromServer::~TUpdateFromServer() {
  if (FSaveServer) SetDefaultServer(FSaveServer);
}

void TUpdateFromServer::Prepare() {
  WriteLog("Update from server...");
  std::unique_ptr<TNServer> Server;
  if (!GetUpdateServerConnection(Server)) return;
  FUpdateServer = std::move(Server);
  FSaveServer = SetDefaultServer(FUpdateServer.get());
}

void TUpdateFromServer::Finish() {
  if (!FSaveServer) return;
  WriteLog("Switching back to main server..");
  SetDefaultServer(FSaveServer);
  FSaveServer = nullptr;
  FUpdateServer.reset();  // closes the update server's session
}

bool TUpdateFromServer::IsUpdateNeeded() {
  TXMLRoot Answer = CompareFiles(FResNames);
  if (!TManifestGuard::ForClient(FExePath)) return static_cast<bool>(FirstElementBelow(Answer.Node, "FILE"));
  std::vector<pugi::xml_node> Files = ElementsBelow(Answer.Node, "FILE");
  std::erase_if(Files, IsManifestCopy);
  return !Files.empty();
}

TXMLRoot TUpdateFromServer::CompareFiles(const std::vector<std::string>& AResNames) {
  TXMLRoot Doc = LoadDocumentElement("<CLIENTUPDATE action=\"compare_files\"/>");
  pugi::xml_node Files = Doc.Node.append_child("FILE");
  AddLocalFiles(GetResourceMasks(AResNames), Files);
  pugi::xml_node Resources = Doc.Node.append_child("RESOURCE");
  for (const std::string& Name : AResNames) Resources.append_child("RESOURCE").append_attribute("NAME") = Name.c_str();
  return Request(NodeXMLText(Doc.Node), "compare_files");
}

void TUpdateFromServer::AddLocalFiles(const std::vector<std::string>& AMasks, pugi::xml_node AFileElement) {
  if (!FileSystem().DirectoryExists(FExePath)) {
    ENError Error("Указанный путь: " + FExePath + " не доступен. ", -1);
    LogException(Error);
    throw Error;
  }
  FLeftovers.clear();
  std::unique_ptr<TFilesList> List;
  FLocal.reset();
  if (!TFilesList::BuildFileList(AMasks, FExePath, List, true)) return;
  // The client's folders are known now: the resolver need not read them again.
  Resolver().Seed(List->TakeFolderNames());
  for (int I = 0; I < List->Count(); ++I) {
    // The updater's own files are no client files: the server must not see them
    // (it would have staged changes deleted before they are swapped in). Staged
    // names of earlier runs that this run does not use go after its commit.
    if (IsUpdaterOwnName(List->Strings(I))) {
      if (!IsInOwnFolder(List->Strings(I))) FLeftovers.push_back(List->GetData(I)->GetFullPath());
      continue;
    }
    const TFileInfo& Info = *List->GetData(I);
    pugi::xml_node File = AFileElement.append_child("FILE");
    File.append_attribute("NAME") = List->Strings(I).c_str();
    File.append_attribute("SIZE") = std::to_string(Info.Size()).c_str();
    File.append_attribute("TIME") = DateTimeToText(Info.FileTime()).c_str();
    File.append_attribute("CRC") = std::to_string(Info.GetCRC32()).c_str();
  }
  FLocal = std::move(List);
}

void TUpdateFromServer::UpdateFiles(const std::vector<std::string>& AResNames) {
  WriteLog("Synchronize...");
  NewResolver();
  FGuard = TManifestGuard::ForClient(FExePath);
  if (FGuard) AcceptServerManifest();
  TXMLRoot Answer = CompareFiles(AResNames);
  std::vector<pugi::xml_node> Files = ElementsBelow(Answer.Node, "FILE");
  if (FGuard) GuardInstructions(Files);
  WriteLog("Changed files: " + std::to_string(Files.size()));
  TUpdateProgressScope Window(ShowUpdateProgress && !Files.empty(), static_cast<int>(Files.size()));
  TTransactionScope Transaction(FExePath);
  for (const std::string& Name : FLeftovers) TUpdaterTransaction::GlobalNoteLeftover(Name);
  std::vector<std::string> Copies;
  for (pugi::xml_node File : Files)
    if (std::strcmp(File.attribute("action").value(), "copy") == 0) {
      std::string Name = File.attribute("NAME").value();
      Copies.push_back(MayFetch(Name) ? Name : std::string());
    }
  try {
    FAhead = StartAhead(Copies);
    FAheadFile = 0;
    std::string Status;
    for (pugi::xml_node File : Files) {
      RunSafePoint();
      std::string Action = File.attribute("action").value();
      std::string Name = File.attribute("NAME").value();
      if (Action == "delete") {
        RemoveFile(Name);
        Status = "Удаляется файл: " + Name;
      } else if (Action == "copy") {
        DownloadFile(Name, InstructionCRC(File));
        ++FAheadFile;
        Status = "Копируется файл: " + Name;
      }
      if (ProgForm) ProgForm->SetStatus(Status);
    }
    FAhead.reset();  // no request goes on while the changes are swapped in
    TUpdaterTransaction::GlobalCommitChanges();
  } catch (...) {
    FAhead.reset();  // waits for the requests in flight, whose answers nobody takes
    TUpdaterTransaction::GlobalRollbackChanges();
    throw;
  }
}

std::unique_ptr<TGetFileAhead> TUpdateFromServer::StartAhead(const std::vector<std::string>& ANames) const {
  if ((FRequestsInFlight <= 1 && FChunksAheadInFile == 0) || ANames.empty()) return nullptr;
  std::vector<TGetFileAhead::TFile> Files;
  for (const std::string& Name : ANames) Files.push_back({Name, SizeLimit(Name)});
  TGetFileAhead::TSettings Settings;
  Settings.FilesInFlight = FRequestsInFlight;
  Settings.ChunksAheadInFile = FChunksAheadInFile;
  Settings.MaxSize = MaxChunkSize;
  return std::make_unique<TGetFileAhead>(DefaultServer(), Settings, std::move(Files));
}

int64_t TUpdateFromServer::SizeLimit(const std::string& AName) const {
  return FGuard && !AName.empty() ? FGuard->Listed(AName).Size : FMaxFileSize;
}

void TUpdateFromServer::RemoveFile(const std::string& AName) {
  CheckName(AName);
  std::string Target = TargetPath(AName);
  CheckInside(AName, Target);
  MoveFileAside(Target);
}

void TUpdateFromServer::DownloadFile(const std::string& AName, uint32_t ACRC) {
  WriteLog("Копируется файл: " + FExePath + NativeKey(RelativeName(AName)));
  CheckName(AName);
  // The server's copy of the client's server library is written beside it.
  std::string Target = LocalTarget(AName);
  std::string Staged = Target + NewFileSuffix;
  // The staged name itself is never followed: a link there is replaced.
  CheckInside(AName, Target);
  // A folder that cannot be made shows as the failed creation of the staged file.
  Resolver().ForceFolder(ExtractFileDir(Target));
  // Names that the client folder did not hold need no look-up: in a first update
  // that saves up to five system calls per file.
  std::string Replaced;
  if (Resolver().MayExist(Target) && FileSystem().FileExists(Target)) {
    Replaced = Target;
    MoveFileAside(Target);
  }
  // Only a regular file staged before is looked at: a link there is replaced.
  bool StagedBefore = Resolver().MayExist(Staged) && FileSystem().GetFileKind(Staged) == TFileKind::Regular;
  bool Reuse = ACRC != 0 && StagedBefore && FileCRC32(Staged) == ACRC;
  // With a trusted key only the listed content is kept: a CRC-32 can be forged.
  if (FGuard) Reuse = StagedBefore && FGuard->MatchesFile(AName, Staged);
  std::optional<std::string> Head;
  if (!Reuse) Head = FetchChunks(AName, Staged, ACRC);
  SetStagedMode(Staged, Replaced, Head);
  TUpdaterTransaction::GlobalAddChange(Staged, actCopy);
}

void TUpdateFromServer::CheckName(const std::string& AName) {
  if (!IsContainedName(AName) || IsUpdaterOwnName(RelativeName(AName))) RaiseNameRefused(AName);
}

// Links on the way (or the file itself being one) must not lead out of the client
// folder: nothing outside it may be created, moved or deleted.
void TUpdateFromServer::CheckInside(const std::string& AName, const std::string& APath) {
  if (!IsInside(APath)) RaiseNameRefused(AName);
}

bool TUpdateFromServer::IsInside(const std::string& APath) {
  if (FRealExePath.empty()) FRealExePath = JoinNativePath(ResolvedPath(FExePath), "");
  return ResolvedFilePath(APath).starts_with(FRealExePath);
}

// Resolving a path looks at each part of it: the folders of the files are resolved
// once each, and a file that is no link adds its name to its folder's resolution.
std::string TUpdateFromServer::ResolvedFilePath(const std::string& APath) {
  std::string Folder = ExtractFileDir(APath), Name = ExtractFileName(APath);
  if (Folder.empty() || Name.empty() || Name == "." || Name == ".." ||
      (Resolver().MayExist(APath) && FileSystem().GetFileKind(APath) == TFileKind::Other))
    return ResolvedPath(APath);
  auto Known = FResolvedFolders.find(Folder);
  if (Known == FResolvedFolders.end()) Known = FResolvedFolders.emplace(Folder, ResolvedPath(Folder)).first;
  return JoinNativePath(Known->second, Name);
}

std::string TUpdateFromServer::LocalTarget(const std::string& AName) {
  return TargetPath(SameText(AName, "\\SERVINTF.DLL") ? "\\_SERVINTF.DLL" : AName);
}

bool TUpdateFromServer::MayFetch(const std::string& AName) {
  if (!IsContainedName(AName) || IsUpdaterOwnName(RelativeName(AName))) return false;
  try {
    return IsInside(LocalTarget(AName));
  } catch (const std::exception&) {
    return false;  // on purpose: DownloadFile meets the same failure and raises it
  }
}

std::string TUpdateFromServer::TargetPath(const std::string& AName) { return Resolver().Resolve(RelativeName(AName)); }

std::string TUpdateFromServer::FetchChunks(const std::string& AName, const std::string& AStaged, uint32_t ACRC) {
  TUpdaterTransaction::GlobalNoteWritten(AStaged);
  std::unique_ptr<TFileWriter> File;
  // A staged file of an earlier run may be held by another program for a moment.
  if (!RetryWhileInUse([&] { return (File = FileSystem().CreateFileWriter(AStaged)) != nullptr; })) {
    int Code = GetLastOSError();
    throw EFCreateError(Code, "Cannot create file \"" + AStaged + "\". " + SysErrorMessage(Code));
  }
  // DownloadFile called alone keeps requests in flight for this file's chunks.
  std::unique_ptr<TGetFileAhead> OwnAhead = FAhead ? nullptr : StartAhead({AName});
  TGetFileAhead* Ahead = FAhead ? FAhead.get() : OwnAhead.get();
  size_t AheadFile = FAhead ? FAheadFile : 0;
  TDownload Got;
  if (FGuard) {
    Got.Sha = std::make_unique<TSha256>();
    Got.Listed = FGuard->Listed(AName).Size;
  }
  TXMLRoot Answer;
  try {
    // The chunks are written while the next ones are asked for.
    TWriteBehind Writer(std::move(File), AStaged);
    bool Finished = false;
    do {
      if (Ahead) Ahead->MoveTo(AheadFile, Got.Offset);
      Answer = Request(GetFileRequest(AName, Got.Offset, MaxChunkSize), "get_file");
      size_t Length = TakeChunk(AName, Answer.Node, Writer, Got);
      Finished = StrToBool(Answer.Node.attribute("finished").value());
      // A file that goes on past its listed size is refused before its bytes are
      // asked for.
      if (Got.Sha && !Finished && Got.Offset >= Got.Listed) RefuseOversize(AName, Got.Listed);
      // An answer that brings nothing and does not end the file would be asked
      // for again for ever.
      if (!Finished && Length == 0)
        throw ENError("Сервер приложения не прислал данных файла " + AName + " (смещение " +
                          std::to_string(Got.Offset) + ").", -1);
      RunSafePoint();  // the run may stop between chunks too: the part fetched goes
    } while (!Finished);
    Writer.Finish(Got.Offset);
  } catch (...) {
    // A part of a file is of no use: a later run fetches the file from its start.
    // It goes now, so that a failed run does not keep it (up to the largest file
    // size allowed) on the client's disk.
    FileSystem().DeleteFile(AStaged);
    throw;
  }
  if (ACRC != 0 && Got.Crc != ACRC) RefuseDownload(AName, AStaged, Got.Crc, ACRC);
  if (FGuard) CheckDownload(AName, AStaged, Got);
  SetStagedTime(AStaged, Answer.Node.attribute("time"));
  return Got.Head;
}

// Decodes the answer's chunk into the writer, checks it and counts it in.
size_t TUpdateFromServer::TakeChunk(const std::string& AName, pugi::xml_node AAnswer, TWriteBehind& AWriter,
                                    TDownload& AGot) {
  pugi::xml_node Data = FirstElementBelow(AAnswer, "FILE");
  if (!Data) throw ENError("Ответ сервера приложения на запрос файла " + AName + " не содержит данных файла.", -1);
  std::string_view Text = Data.text().get();
  char* Room = AWriter.Room(Base64DecodeRoom(Text.size()));
  size_t Decoded = 0;
  if (!DecodeBase64Into(Text, Room, Decoded))
    throw EConvertError("Данные файла " + AName + " в ответе сервера приложения не в кодировке base64.");
  if (Decoded == 0) return 0;
  std::string PartSize = AAnswer.attribute("part_size").value();
  if (StrToInt(PartSize) != static_cast<int64_t>(Decoded))
    throw ENError("Часть файла " + AName + " со смещения " + std::to_string(AGot.Offset) + " пришла не того размера: " +
                      std::to_string(Decoded) + " байт, а сервер указал " + PartSize + ".", -1);
  AGot.Offset += static_cast<int64_t>(Decoded);
  if (AGot.Offset > FMaxFileSize)
    throw ENError("Файл " + AName + " больше допустимого размера (" + std::to_string(FMaxFileSize) + " байт).", -1);
  if (AGot.Sha && AGot.Offset > AGot.Listed) RefuseOversize(AName, AGot.Listed);
  if (AGot.Head.size() < 4) AGot.Head.append(Room, std::min<size_t>(Decoded, 4 - AGot.Head.size()));
  AGot.Crc = UpdateCRC32(AGot.Crc, Room, Decoded);
  if (AGot.Sha) AGot.Sha->Update(Room, Decoded);
  AWriter.Commit(Decoded);
  return Decoded;
}

void TUpdateFromServer::RefuseOversize(const std::string& AName, int64_t AListed) {
  TManifestGuard::Refuse("файл " + AName + ": больше байт, чем в манифесте (" + std::to_string(AListed) + ")");
}

// A download whose CRC-32 is not the server's is never swapped in.
void TUpdateFromServer::RefuseDownload(const std::string& AName, const std::string& AStaged, uint32_t AGot,
                                       uint32_t AExpected) {
  FileSystem().DeleteFile(AStaged);  // one that stays is fetched anew by the next run
  WriteLog("Контрольная сумма файла " + AName + " не совпадает с указанной сервером: " + std::to_string(AGot) +
           " вместо " + std::to_string(AExpected));
  RaiseNameRefused(AName);
}

// A download with other content than the manifest lists is never swapped in.
void TUpdateFromServer::CheckDownload(const std::string& AName, const std::string& AStaged, TDownload& AGot) {
  try {
    FGuard->CheckContent(AName, AGot.Offset, AGot.Sha->Final());
  } catch (...) {
    FileSystem().DeleteFile(AStaged);  // one that stays is fetched anew by the next run
    throw;
  }
}

void TUpdateFromServer::AcceptServerManifest() {
  std::string Manifest = FetchWhole(TManifestGuard::ManifestName, TUpdateManifest::MaxManifestSize);
  std::string Signature = FetchWhole(TManifestGuard::SignatureName, TManifestGuard::MaxSignatureSize);
  FGuard->Accept(Manifest, Signature, TManifestGuard::UtcNow());
}

// A file of the server's reference folder, whole, fetched like any file; a failure
// to get it refuses the update.
std::string TUpdateFromServer::FetchWhole(const char* AName, size_t AMaxSize) {
  std::string Name = std::string("\\") + AName;
  std::string Data, Part;
  try {
    for (;;) {
      TXMLRoot Answer = Request(GetFileRequest(Name, static_cast<int64_t>(Data.size()), MaxChunkSize), "get_file");
      pugi::xml_node Chunk = FirstElementBelow(Answer.Node, "FILE");
      if (!Chunk || !DecodeBase64(Chunk.text().get(), Part)) throw ENError("ответ без данных файла", -1);
      Data += Part;
      if (Data.size() > AMaxSize) throw ENError("больше допустимого размера", -1);
      if (StrToBool(Answer.Node.attribute("finished").value())) return Data;
      if (Part.empty()) throw ENError("сервер не прислал данных", -1);
    }
  } catch (const ENError& E) {
    TManifestGuard::RefuseMissing(AName, E.Message());
  }
}

void TUpdateFromServer::GuardInstructions(std::vector<pugi::xml_node>& AFiles) {
  auto Is = [](pugi::xml_node AFile, const char* AAction) {
    return std::strcmp(AFile.attribute("action").value(), AAction) == 0;
  };
  std::erase_if(AFiles, IsManifestCopy);
  for (pugi::xml_node File : AFiles) {
    std::string Name = File.attribute("NAME").value();
    if (Is(File, "copy")) FGuard->Listed(Name);
    if (!Is(File, "delete")) continue;
    FGuard->CheckRemoval(Name);
    if (!FLocal || FLocal->IndexOf(RelativeName(Name)) < 0)
      TManifestGuard::Refuse("файл " + Name + " не из файлов клиента, его удалять нельзя");
  }
}

TXMLRoot TUpdateFromServer::Request(const std::string& ARequest, const char* AAction) {
  TXMLRoot Answer = ProcessResultNotes(ExecRequestText(ARequest));
  if (!Answer)
    throw ENError(std::string("Сервер приложения не прислал ответа на запрос ") + AAction + ".", -1);
  return Answer;
}
