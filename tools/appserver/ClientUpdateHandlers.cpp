#include "ClientUpdateHandlers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "RequestProtocol.h"
#include "ServerErrors.h"
#include "common/Base64.h"
#include "common/DateTime.h"
#include "common/NSysUtils.h"
#include "platform/SystemTime.h"

namespace {

std::string Serialise(const pugi::xml_document& ADoc) {
  std::ostringstream Text;
  ADoc.document_element().print(Text, "", pugi::format_raw);
  return Text.str();
}

pugi::xml_node NewAnswer(pugi::xml_document& ADoc, const char* AAction) {
  pugi::xml_node Root = ADoc.append_child("CLIENTUPDATE");
  Root.append_attribute("action") = AAction;
  return Root;
}

int64_t IntAttribute(pugi::xml_node ANode, const char* AName, int64_t ADefault) {
  pugi::xml_attribute Attr = ANode.attribute(AName);
  if (!Attr) return ADefault;
  std::string Text = Attr.value();
  try {
    size_t Used = 0;
    long long Value = std::stoll(Text, &Used);
    if (Used == Text.size()) return Value;
  } catch (const std::exception&) {
  }
  throw EServerRefusal(BadRequestCode, std::string("Атрибут ") + AName + " не является числом: " + Text);
}

// A file open for reading, closed at the end of the scope; Fd -1 when it could not
// be opened.
struct TOpenFile {
  int Fd;
  explicit TOpenFile(const std::string& APath) : Fd(open(APath.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TOpenFile() {
    if (Fd >= 0) close(Fd);
  }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
};

// Reads up to ALength bytes of the open file from the offset into ABuffer (fewer
// at its end); gives the count read.
size_t ReadChunk(int AFd, int64_t AOffset, char* ABuffer, size_t ALength) {
  size_t Done = 0;
  while (Done < ALength) {
    ssize_t Read = pread(AFd, ABuffer + Done, ALength - Done, static_cast<off_t>(AOffset + static_cast<int64_t>(Done)));
    if (Read < 0 && errno == EINTR) continue;
    if (Read <= 0) break;
    Done += static_cast<size_t>(Read);
  }
  return Done;
}

// How many chunks of a file are planned at a time.
constexpr int ReadAheadDepth = 4;

size_t ChunkLength(int64_t ALimit, int64_t AOffset, int64_t ASize) {
  return static_cast<size_t>(std::max<int64_t>(std::min(ALimit, ASize - AOffset), 0));
}

// The get_file answer, written out directly: its shape is fixed and none of its
// values (numbers, a time stamp, base64 text) needs escaping, so the chunk's text
// goes into the answer once, without a document in between.
std::string FileChunkAnswer(std::string_view ABytes, bool AFinished, const std::string& ATime) {
  std::string Answer;
  Answer.reserve(128 + ATime.size() + (ABytes.size() + 2) / 3 * 4);
  Answer += "<CLIENTUPDATE action=\"get_file\" part_size=\"";
  Answer += std::to_string(ABytes.size());
  Answer += AFinished ? "\" finished=\"1\"" : "\" finished=\"0\"";
  if (AFinished) Answer += " time=\"" + ATime + "\"";
  Answer += "><FILE>";
  AppendBase64(ABytes, Answer);
  Answer += "</FILE></CLIENTUPDATE>";
  return Answer;
}

// A name asked for by get_file as the served chunks know it: one file under any
// spelling.
std::string ServedKey(const std::string& AName) { return LowerCase(NormalizePath(AName)); }

// The client's catalogue: key (lower-cased) -> the FILE element that describes it.
std::map<std::string, pugi::xml_node> ClientFiles(pugi::xml_node ARequest) {
  std::map<std::string, pugi::xml_node> Files;
  for (pugi::xml_node File : ARequest.child("FILE").children("FILE"))
    Files[LowerCase(NormalizePath(File.attribute("NAME").value()))] = File;
  return Files;
}

std::vector<std::string> RequestedResources(pugi::xml_node ARequest) {
  std::vector<std::string> Names;
  for (pugi::xml_node Res : ARequest.child("RESOURCE").children("RESOURCE"))
    Names.push_back(Res.attribute("NAME").value());
  return Names;
}

bool SameFile(pugi::xml_node AClient, const TFileInfo& AReference, uint32_t AReferenceCRC) {
  return AClient.attribute("SIZE").as_llong(-1) == AReference.Size() &&
         static_cast<uint32_t>(AClient.attribute("CRC").as_ullong()) == AReferenceCRC;
}

// Instructions name files as the application server does: the key with one
// leading backslash.
pugi::xml_node AddInstruction(pugi::xml_node ARoot, const char* AAction, const std::string& AKey) {
  pugi::xml_node File = ARoot.append_child("FILE");
  File.append_attribute("action") = AAction;
  File.append_attribute("NAME") = ("\\" + AKey).c_str();
  return File;
}

// The answer for a chunk of the file as it is now: the bytes that can be read, and
// whether they reach its end. Size and time are those of the file that was opened.
std::string ChunkAnswer(const TChunkKey& AChunk) {
  TOpenFile File(AChunk.Path);
  struct stat St {};
  if (File.Fd < 0 || fstat(File.Fd, &St) != 0)
    throw EServerRefusal(NotFoundCode, "Не удалось открыть файл: " + AChunk.Path);
  auto Buffer = std::make_unique_for_overwrite<char[]>(AChunk.Length);
  std::string_view Bytes(Buffer.get(), ReadChunk(File.Fd, AChunk.Offset, Buffer.get(), AChunk.Length));
  bool Finished = AChunk.Offset + static_cast<int64_t>(Bytes.size()) >= static_cast<int64_t>(St.st_size);
  std::string Time;
  if (Finished)
    Time = DateTimeToText(SystemTimeToDateTime(UnixTimeToLocal(St.st_mtim.tv_sec, St.st_mtim.tv_nsec)));
  return FileChunkAnswer(Bytes, Finished, Time);
}

}  // namespace

TClientUpdateHandlers::TClientUpdateHandlers(const TAppServerOptions& AOptions, const TReferenceFolder& AFolder)
    : FOptions(AOptions),
      FFolder(AFolder),
      FReadAhead(std::make_unique<TChunkReadAhead>(&ChunkAnswer)),
      FChecksums(std::make_unique<TChecksumCache>()),
      FServed(std::make_unique<TServedChunks>()) {}

TClientUpdateHandlers::~TClientUpdateHandlers() = default;

std::string TClientUpdateHandlers::Handle(pugi::xml_node ARequest) const {
  std::string Action = ARequest.attribute("action").value();
  if (Action == "get_resource_description") return ResourceDescription();
  if (Action == "compare_files") return CompareFiles(ARequest);
  if (Action == "get_file") return GetFile(ARequest);
  throw EServerRefusal(BadRequestCode, "Неизвестное действие CLIENTUPDATE: " + Action);
}

std::string TClientUpdateHandlers::ResourceDescription() const {
  pugi::xml_document Doc;
  pugi::xml_node Root = NewAnswer(Doc, "get_resource_description");
  for (const auto& [Name, Value] : FOptions.DescriptionAttrs) Root.append_attribute(Name.c_str()) = Value.c_str();
  if (!FOptions.UpdaterParams.empty())
    Root.append_child("client_updater_params").text().set(FOptions.UpdaterParams.c_str());
  return Serialise(Doc);
}

std::string TClientUpdateHandlers::CompareFiles(pugi::xml_node ARequest) const {
  if (!FOptions.CompareAnswer.empty()) return FOptions.CompareAnswer;
  std::vector<std::string> Masks = FFolder.ResourceMasks(RequestedResources(ARequest));
  std::unique_ptr<TFilesList> Reference = FFolder.Catalogue(Masks);
  std::map<std::string, pugi::xml_node> Client = ClientFiles(ARequest);
  pugi::xml_document Doc;
  pugi::xml_node Root = NewAnswer(Doc, "compare_files");
  for (int I = 0; I < Reference->Count(); ++I) {
    const TFileInfo& Info = *Reference->GetData(I);
    auto It = Client.find(LowerCase(Reference->Strings(I)));
    uint32_t CRC = FChecksums->CRC32Of(Info.GetFullPath());  // compared, or sent with the copy
    if (It == Client.end() || !SameFile(It->second, Info, CRC))
      AddInstruction(Root, "copy", Reference->Strings(I)).append_attribute("CRC") = std::to_string(CRC).c_str();
    if (It != Client.end()) Client.erase(It);
  }
  for (const auto& [Key, File] : Client)
    if (KeyMatchesMasks(File.attribute("NAME").value(), Masks))
      AddInstruction(Root, "delete", File.attribute("NAME").value());
  return Serialise(Doc);
}

std::string TClientUpdateHandlers::GetFile(pugi::xml_node ARequest) const {
  std::string Name = ARequest.attribute("file_name").value();
  int64_t MaxSize = IntAttribute(ARequest, "max_size", 100000);
  int64_t Offset = IntAttribute(ARequest, "offset", 0);
  int64_t Limit = std::min(MaxSize, MaxChunkSize);
  CheckOffset(Name, Offset);
  std::optional<std::string> Answer;
  TChunkKey Chunk;
  TFileStamp Stamp;
  // A chunk read ahead for this name is served without resolving the name again:
  // its path was resolved inside the folder when it was planned, and an unchanged
  // stamp shows that the file is the one that was read.
  if (std::string Planned = FReadAhead->PlannedPath(Name, Offset); !Planned.empty()) {
    Stamp = FileStampOf(Planned);
    Chunk = {Planned, Offset, ChunkLength(Limit, Offset, Stamp.Size)};
    Answer = FReadAhead->Take(Chunk, Stamp);
  }
  if (!Answer) {
    std::string Path = FFolder.ResolveFile(Name);
    Stamp = FileStampOf(Path);
    if (MaxSize <= 0 || Offset < 0 || Offset > Stamp.Size)
      throw EServerRefusal(BadRequestCode, "Недопустимые max_size или offset для файла " + Name);
    Chunk = {Path, Offset, ChunkLength(Limit, Offset, Stamp.Size)};
    Answer = FReadAhead->Take(Chunk, Stamp);
    if (!Answer) Answer = ChunkAnswer(Chunk);
  }
  PlanAhead(Name, Chunk, Limit, Stamp);
  FServed->Served(ServedKey(Name), Chunk.Offset + static_cast<int64_t>(Chunk.Length));
  return std::move(*Answer);
}

void TClientUpdateHandlers::CheckOffset(const std::string& AName, int64_t AOffset) const {
  if (FServed->Follows(ServedKey(AName), AOffset)) return;
  std::fprintf(stderr, "get_file offset %lld does not follow a served chunk of '%s'\n",
               static_cast<long long>(AOffset), LogField(AName).c_str());
  if (FOptions.StrictOffsets)
    throw EServerRefusal(BadRequestCode, "Смещение " + std::to_string(AOffset) +
                                             " не следует за переданной частью файла " + AName);
}

// The client asks for the next chunks once it has this one: they are read
// meanwhile, a few at a time, so that the worker is woken once for them all.
void TClientUpdateHandlers::PlanAhead(const std::string& AName, const TChunkKey& AChunk, int64_t ALimit,
                                      const TFileStamp& AStamp) const {
  if (ALimit > MaxReadAheadChunk) return;
  int64_t Next = AChunk.Offset + static_cast<int64_t>(AChunk.Length);
  for (int I = 0; I < ReadAheadDepth && Next < AStamp.Size; ++I) {
    TChunkKey Ahead{AChunk.Path, Next, ChunkLength(ALimit, Next, AStamp.Size)};
    if (!FReadAhead->Prepare(Ahead, AStamp, AName)) break;
    Next += static_cast<int64_t>(Ahead.Length);
  }
}
