// TNServer, the session with the application server: it owns the transport, keeps
// the session's identity, forwards job requests, and logs in and out with the XML
// session documents (NServerSession.cpp); jobs reach it through INServerSession.
// Also the process-wide session DefaultServer, the transport factories and the
// password digest. A TNServer is a plain object owned by its creator; opening,
// closing and the interactive lock belong to the main thread, the job requests may
// come from pool threads as well (the session holds no lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/DateTime.h"
#include "common/Variants.h"
#include "server/NServerIntf.h"
#include "server/NServerRecords.h"

class TMemIniFile;

// Answers of job requests sent ahead of their time on other threads (the update
// engine's downloads keep several requests in flight). A session with one installed
// asks it first and sends only the requests that it does not hold. Any thread.
class INServerAnswersAhead {
 public:
  virtual ~INServerAnswersAhead() = default;
  // True when it holds the answer of the exact task text, or a request of it in
  // flight: waits for it and gives it in AData, or raises the failure of its
  // sending. Each answer is given once; false leaves the sending to the session.
  virtual bool TakeAnswer(const std::string& ATask, std::string& AData) = 0;
  // The session has sent a task that TakeAnswer did not hold, and this is its
  // answer (a failed sending is not reported).
  virtual void Answered(const std::string& /*ATask*/, const std::string& /*AData*/) {}
};

class TNServer : public INServerSession {
 public:
  TNServer() = default;
  ~TNServer() override;
  TNServer(const TNServer&) = delete;
  TNServer& operator=(const TNServer&) = delete;

  // "ServerMode" of section "SERVER" (or of the connection settings without an ini
  // object), upper-cased.
  static std::string GetServerMode(const TMemIniFile* AIniFile);

  // Done, then take the transport.
  void Init(INServerConnectionPtr AIntf);
  // Builds the transport that the connection mode names ("HTTP", anything else
  // CORBA) through its registered factory, and reads the three flags of "SERVER".
  // A transport without a factory raises Exception "Server connection mode ... is
  // not available"; when the settings file names no mode at all, ENError (-1)
  // that names the missing key and the file instead.
  void Init(const TMemIniFile* AIniFile = nullptr);
  // Closes an open session (failures swallowed), then releases the transport.
  void Done();

  void CheckInit() const override;
  void CheckActive() const;
  void CheckInactive() const;

  // The interactive lock: taken only when nobody holds it.
  bool AcquireInteractive() override;
  void DisableInteractive() { ++FInteractiveLockCount; }
  void EnableInteractive() override { --FInteractiveLockCount; }

  // Job requests, forwarded to the transport without checks; ProcessJob takes the
  // answer from the answers ahead when they hold it, SendJob always sends.
  void ProcessJob(const std::string& ATask, std::string& AData) override;
  void SendJob(const std::string& ATask, std::string& AData);
  // Installs the answers ahead (nullptr removes them); main thread, while no job
  // request runs. The caller keeps them alive while they are installed.
  void SetAnswersAhead(INServerAnswersAhead* AAhead) { FAnswersAhead.store(AAhead); }
  int StartJob(const std::string& ATask);
  bool CancelJob(int AJobID) override;
  void GetJobStatus(int AJobID, TNServerJobStatus& AData) override;
  void FetchJob(int AJobID, std::string& AData) override;
  // Creates a job with flags 1 for the task element and runs it.
  void ExecJob(const TXMLRoot& ADoc, bool AWait, TNServerJobResultProc AResultProc,
               INServerJobPtr& AJob) override;
  void GetMetadata(const std::string& AProviderName, TNServerMetadata& AData);

  // Session documents.
  void Open(const std::string& AUserName, const std::string& APassword, int64_t ABudget_ID, TDateTime AWorkDate);
  void Open(const std::string& AUserName, const std::string& APassword, const std::string& ANewPassword,
            int64_t ABudget_ID, TDateTime AWorkDate);
  void OpenCert(const std::string& AUserName, const std::string& AKeyPhrase, const std::string& ASignedPhrase,
                const std::string& ACertSN, const std::string& ACertIssuerSN, const std::string& ACertFingerPrint,
                const std::string& ACertEncodedBlob, int64_t ABudget_ID, TDateTime AWorkDate);
  // Logs out; with ARaiseMode false every failure is swallowed.
  void Close(bool ARaiseMode);
  // Makes sure that an anonymous session ("nobody") is open.
  void OpenNoBody();
  // The development-time connection: the settings file of the developer folder, and
  // the user name and password that it names ("DesignUserName", "DesignPassword" of
  // section "SERVER").
  void InitForDesign();
  void OpenForDesign();
  // The data fetch of a provider (see NServerSession.cpp).
  Variant Fetch(const std::string& AProviderName, const Variant& AParamNames, const Variant& AParamValues,
                const Variant& AFields, const Variant& AIndexFieldNames, const Variant& AIndexFieldValues, int AMaxRows,
                const Variant& AHeadFields, Variant& AHeader, bool& AFinished, double& ADataVersion, int& ARecordCount,
                Variant& ADeletedRecords);

  bool Initialized() const { return FIntf != nullptr; }
  bool Active() const override { return FActive; }
  int64_t SessionID() const { return FSessionID; }
  const std::string& UserName() const { return FUserName; }
  int64_t Budget_ID() const { return FBudget_ID; }
  TDateTime WorkDate() const { return FWorkDate; }
  bool Interactive() const { return FInteractive; }
  void SetInteractive(bool AValue) { FInteractive = AValue; }
  bool ClientCompression() const { return FClientCompression; }
  bool ServerCompression() const override { return FServerCompression; }
  // The transport's mode; empty when not initialised.
  std::string ConnectionMode() const;
  // The transport (tests and transports' own users); empty when not initialised.
  const INServerConnectionPtr& Connection() const { return FIntf; }

 private:
  void ReadFlags(const TMemIniFile* AIniFile);
  void DisconnectAfterFailure();
  void CheckSessionsCount(const std::string& ALogin, const std::string& ACertSN, const std::string& ACertFingerPrint);
  void Login(const std::string& ALogin, const std::string& APassword, const std::string& ANewPassword,
             int64_t ABudget_ID, TDateTime AWorkDate);
  void CertLogin(const std::string& AUserName, const std::string& AKeyPhrase, const std::string& ASignedPhrase,
                 const std::string& ACertSN, const std::string& ACertIssuerSN, const std::string& ACertEncodedBlob,
                 int64_t ABudget_ID, TDateTime AWorkDate);
  void VerifyCert(const std::string& ACertEncodedBlob);
  void Logout();

  INServerConnectionPtr FIntf;
  int64_t FSessionID = 0;
  bool FActive = false;
  std::string FUserName;
  int64_t FBudget_ID = 0;
  TDateTime FWorkDate = 0;
  bool FInteractive = false;
  int FInteractiveLockCount = 0;
  bool FClientCompression = true;
  bool FServerCompression = true;
  std::atomic<INServerAnswersAhead*> FAnswersAhead{nullptr};
};

// The process-wide session, created on first use (on the main thread, during the
// start-up) and freed when the process ends.
TNServer& DefaultServer();
// Makes another session the process-wide one (the update engine works against a
// separate update server this way); nullptr puts the built-in one back. Gives the
// session that was the process-wide one before. Main thread only; the caller keeps
// the session alive while it is installed.
TNServer* SetDefaultServer(TNServer* AServer);

// A transport factory: builds the transport from the ini object (may be absent: the
// connection settings then count). The HTTP and CORBA transports register theirs at
// start-up, on the main thread, before any session is initialised.
using TNServerConnectionFactory = std::function<INServerConnectionPtr(const TMemIniFile* AIniFile)>;
inline constexpr const char* HttpServerMode = "HTTP";
inline constexpr const char* CorbaServerMode = "CORBA";
// Registers (or, with an empty factory, removes) the factory of "HTTP" or "CORBA".
void SetServerConnectionFactory(const std::string& AMode, TNServerConnectionFactory AFactory);

// "ver3:" and the upper-case MD5 digest of the password's bytes in the system's
// ANSI code page (the locale's character set).
std::string PasswordDigest(const std::string& APassword);
