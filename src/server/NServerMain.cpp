/*
 * Keeps one session with the application server and hands its job requests to the transport. Init
 * picks a transport factory by the configured mode, builds the transport and then reads the
 * compression and interactive flags; after that Open and Close work on that transport until Done
 * releases it. Requests pass straight to the transport, except that ProcessJob first asks the
 * installed answers ahead. Free functions hold the state shared by the process: the factory table
 * and the pointer to the installed session. Factories must be registered before the first Init
 * from settings.
 */
#include "NServerMain.h"

#include <atomic>
#include <map>

#include "common/ClientNames.h"
#include "common/Digest.h"
#include "common/NSysUtils.h"
#include "jobs/NError.h"
#include "jobs/NServerJobs.h"
#include "platform/Charset.h"
#include "settings/ClientIniParams.h"
#include "settings/IniFiles.h"

namespace {

// A local static, so the table exists as soon as the first registration needs it, whatever the
// order of static initialisation. It has no lock.
std::map<std::string, TNServerConnectionFactory>& ConnectionFactories() {
  static std::map<std::string, TNServerConnectionFactory> Factories;
  return Factories;
}

// The file that the settings come from: the ini file object's, or the connection
// settings file; empty for an ini object made in memory.
std::string SettingsFileName(const TMemIniFile* AIniFile) {
  return AIniFile ? AIniFile->FileName() : ConnectionIniPath;
}

// A file that names no mode gets the default transport; when that is not available
// either, the message says what is missing where.
[[noreturn]] void RaiseNotAvailable(const std::string& AKind, const std::string& AMode, const TMemIniFile* AIniFile) {
  std::string File = SettingsFileName(AIniFile);
  if (AMode.empty() && !File.empty())
    throw ENError("Не задан способ подключения к серверу приложения: в файле параметров \"" + File +
                      "\" нет ключа \"ServerMode\" в разделе \"SERVER\".",
                  -1);
  throw Exception("Server connection mode \"" + AKind + "\" is not available");
}

// AMode must already be upper-cased, as GetServerMode gives it: "HTTP" picks HTTP, while "",
// "CORBA" or "DCOM" all pick CORBA. AMode is passed on beside Kind so that the error can tell an
// absent mode from an unavailable one.
INServerConnectionPtr CreateConnection(const std::string& AMode, const TMemIniFile* AIniFile) {
  std::string Kind = AMode == HttpServerMode ? HttpServerMode : CorbaServerMode;
  auto Found = ConnectionFactories().find(Kind);
  if (Found == ConnectionFactories().end() || !Found->second) RaiseNotAvailable(Kind, AMode, AIniFile);
  return Found->second(AIniFile);
}

std::string ServerSetting(const TMemIniFile* AIniFile, const std::string& AName) {
  return AIniFile ? AIniFile->ReadString("SERVER", AName, "") : GetConnectionSetting(AName);
}

// An empty setting counts as true; otherwise only "TRUE" in any case does.
bool FlagSetting(const TMemIniFile* AIniFile, const std::string& AName) {
  // "true" and "True" give true, and so does a missing key; "1" or "yes" give false.
  std::string Text = ServerSetting(AIniFile, AName);
  return Text.empty() || UpperCase(Text) == "TRUE";
}

}  // namespace

TNServer::~TNServer() { Done(); }

std::string TNServer::GetServerMode(const TMemIniFile* AIniFile) {
  return UpperCase(ServerSetting(AIniFile, "ServerMode"));
}

void TNServer::Init(INServerConnectionPtr AIntf) {
  Done();
  FIntf = std::move(AIntf);
}

void TNServer::Init(const TMemIniFile* AIniFile) {
  // The new transport is built before the inner Init calls Done, so a missing factory leaves the
  // present session and transport untouched. The flags are read last, and the logout of the old
  // session still runs with the old ones.
  Init(CreateConnection(GetServerMode(AIniFile), AIniFile));
  ReadFlags(AIniFile);
}

void TNServer::ReadFlags(const TMemIniFile* AIniFile) {
  FClientCompression = FlagSetting(AIniFile, "ClientCompression");
  FServerCompression = FlagSetting(AIniFile, "ServerCompression");
  FInteractive = FlagSetting(AIniFile, "Interactive");
}

void TNServer::Done() {
  // The logout travels over FIntf, so the session must be closed before the transport is released.
  // Close(false) lets no failure out, which the destructor relies on.
  if (FActive) Close(false);
  FIntf.reset();
}

void TNServer::CheckInit() const {
  if (!Initialized()) throw Exception("Server connection is not initialized");
}

void TNServer::CheckActive() const {
  if (!FActive) throw Exception("Server connection not active");
}

void TNServer::CheckInactive() const {
  if (FActive) throw Exception("Server connection already active");
}

bool TNServer::AcquireInteractive() {
  // A count rather than a flag: DisableInteractive calls may nest, and the lock is free again only
  // when each has been matched by EnableInteractive.
  if (FInteractiveLockCount != 0) return false;
  ++FInteractiveLockCount;
  return true;
}

std::string TNServer::ConnectionMode() const { return FIntf ? FIntf->GetConnectionMode() : std::string(); }

void TNServer::ProcessJob(const std::string& ATask, std::string& AData) {
  // Loaded once, so that TakeAnswer and Answered go to the same object.
  INServerAnswersAhead* Ahead = FAnswersAhead.load();
  if (Ahead && Ahead->TakeAnswer(ATask, AData)) return;
  SendJob(ATask, AData);
  if (Ahead) Ahead->Answered(ATask, AData);
}

void TNServer::SendJob(const std::string& ATask, std::string& AData) {
  // Cleared first, so that a failed request cannot leave an earlier answer in the caller's buffer.
  AData.clear();
  FIntf->ProcessJob(ATask, FClientCompression, AData);
}

int TNServer::StartJob(const std::string& ATask) { return FIntf->StartJob(ATask); }

bool TNServer::CancelJob(int AJobID) { return FIntf->CancelJob(AJobID); }

void TNServer::GetJobStatus(int AJobID, TNServerJobStatus& AData) {
  // Reset before the request: if the transport throws, the caller sees a blank record, not the
  // previous poll's numbers.
  AData = TNServerJobStatus();
  Variant Data;
  FIntf->GetJobStatus(AJobID, Data);
  ReadJobStatus(Data, AData);
}

void TNServer::FetchJob(int AJobID, std::string& AData) { FIntf->FetchJob(AJobID, AData); }

void TNServer::ExecJob(const TXMLRoot& ADoc, bool AWait, TNServerJobResultProc AResultProc, INServerJobPtr& AJob) {
  // AJob is assigned before Exec, so the caller's reference is already set while the job runs and
  // stays set if Exec throws.
  AJob = CreateServerJob(*this, ADoc, JobStartsOnCaller);
  AJob->Exec(AWait, std::move(AResultProc));
}

void TNServer::GetMetadata(const std::string& AProviderName, TNServerMetadata& AData) {
  AData = TNServerMetadata();
  Variant Data;
  FIntf->GetMetadata(AProviderName, Data);
  if (Data.IsString())
    AData.LoadFromXML(Data.AsString());
  else
    AData.LoadFromVariant(Data);
}

namespace {

TNServer& BuiltInServer() {
  // The job layer's services are set up first, so that they are still there when
  // the session closes at process end.
  JobServices();
  static TNServer Server;
  return Server;
}

// A null pointer stands for the built-in session.
std::atomic<TNServer*>& InstalledServer() {
  static std::atomic<TNServer*> Server{nullptr};
  return Server;
}

}  // namespace

TNServer& DefaultServer() {
  TNServer* Server = InstalledServer().load();
  return Server ? *Server : BuiltInServer();
}

TNServer* SetDefaultServer(TNServer* AServer) {
  // Taken before the store, and never null, so that passing the result back later restores the
  // former session. If that was the built-in one, its address is turned into nullptr again by the
  // next line.
  TNServer* Previous = &DefaultServer();
  InstalledServer().store(AServer == &BuiltInServer() ? nullptr : AServer);
  return Previous;
}

// The key is stored as given and CreateConnection looks up exactly "HTTP" or "CORBA", so a factory
// under "http" would not be found.
void SetServerConnectionFactory(const std::string& AMode, TNServerConnectionFactory AFactory) {
  if (AFactory)
    ConnectionFactories()[AMode] = std::move(AFactory);
  else
    ConnectionFactories().erase(AMode);
}

// The conversion must come before the hashing, because MD5 works on bytes: a password with
// non-ASCII letters has other bytes in UTF-8 and would give another digest.
std::string PasswordDigest(const std::string& APassword) {
  return "ver3:" + MD5Hex(Utf8ToCharset(APassword, LocaleCharset()), true);
}
