#include "ClientUpdateHandlers.h"

#include <fstream>
#include <map>
#include <sstream>

#include <openssl/evp.h>

#include "ServerErrors.h"
#include "common/NSysUtils.h"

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

std::string Base64(const std::string& ABytes) {
  std::string Text(4 * ((ABytes.size() + 2) / 3) + 1, '\0');
  int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()),
                               reinterpret_cast<const unsigned char*>(ABytes.data()), static_cast<int>(ABytes.size()));
  Text.resize(Length);
  return Text;
}

std::string ReadChunk(const std::string& APath, int64_t AOffset, int64_t ALength) {
  std::ifstream Stream(APath, std::ios::binary);
  if (!Stream) throw EServerRefusal(NotFoundCode, "Не удалось открыть файл: " + APath);
  std::string Bytes(static_cast<size_t>(ALength), '\0');
  Stream.seekg(AOffset);
  Stream.read(Bytes.data(), ALength);
  Bytes.resize(static_cast<size_t>(Stream.gcount()));
  return Bytes;
}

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

bool SameFile(pugi::xml_node AClient, const TFileInfo& AReference) {
  if (AClient.attribute("SIZE").as_llong(-1) != AReference.Size()) return false;
  return static_cast<uint32_t>(AClient.attribute("CRC").as_ullong()) == AReference.GetCRC32();
}

// Instructions name files as the application server does: the key with one
// leading backslash.
pugi::xml_node AddInstruction(pugi::xml_node ARoot, const char* AAction, const std::string& AKey) {
  pugi::xml_node File = ARoot.append_child("FILE");
  File.append_attribute("action") = AAction;
  File.append_attribute("NAME") = ("\\" + AKey).c_str();
  return File;
}

}  // namespace

TClientUpdateHandlers::TClientUpdateHandlers(const TAppServerOptions& AOptions, const TReferenceFolder& AFolder)
    : FOptions(AOptions), FFolder(AFolder) {}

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
    if (It == Client.end() || !SameFile(It->second, Info))
      AddInstruction(Root, "copy", Reference->Strings(I)).append_attribute("CRC") =
          std::to_string(Info.GetCRC32()).c_str();
    if (It != Client.end()) Client.erase(It);
  }
  for (const auto& [Key, File] : Client)
    if (KeyMatchesMasks(File.attribute("NAME").value(), Masks))
      AddInstruction(Root, "delete", File.attribute("NAME").value());
  return Serialise(Doc);
}

std::string TClientUpdateHandlers::GetFile(pugi::xml_node ARequest) const {
  std::string Path = FFolder.ResolveFile(ARequest.attribute("file_name").value());
  int64_t MaxSize = IntAttribute(ARequest, "max_size", 100000);
  int64_t Offset = IntAttribute(ARequest, "offset", 0);
  TFileInfo Info(Path);
  if (MaxSize <= 0 || Offset < 0 || Offset > Info.Size())
    throw EServerRefusal(BadRequestCode, "Недопустимые max_size или offset для файла " +
                                             std::string(ARequest.attribute("file_name").value()));
  std::string Bytes = ReadChunk(Path, Offset, std::min({MaxSize, MaxChunkSize, Info.Size() - Offset}));
  bool Finished = Offset + static_cast<int64_t>(Bytes.size()) >= Info.Size();
  pugi::xml_document Doc;
  pugi::xml_node Root = NewAnswer(Doc, "get_file");
  Root.append_attribute("part_size") = static_cast<long long>(Bytes.size());
  Root.append_attribute("finished") = Finished ? "1" : "0";
  if (Finished) Root.append_attribute("time") = DateTimeToText(Info.FileTime()).c_str();
  Root.append_child("FILE").text().set(Base64(Bytes).c_str());
  return Serialise(Doc);
}
