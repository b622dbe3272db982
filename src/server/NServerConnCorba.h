// TCorbaIntf, the transport that reaches the application server through the CORBA
// client component library servintf.dll: an ORB provider and three services (session
// provider, data set provider, transaction engine) created from the library through
// the class register, each pointed at its location list, and the session's operations
// mapped onto the services' operations. Settings from section "CORBA". Owned by the
// session; after Connect, job requests may come from several threads at once (the
// objects held are guarded; the calls themselves run unlocked, the library takes
// concurrent calls).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "server/NServerIntf.h"
#include "server/SERVINTFLib_TLB.h"

class TMemIniFile;
class ICertificateProvider;

// The keys of section "CORBA" for the limits of the ORB: whole seconds (defaults 15
// and 60) and whole mebibytes of an unpacked answer (default 32).
inline constexpr const char* CorbaConnectTimeoutKey = "ConnectTimeout";
inline constexpr const char* CorbaCallTimeoutKey = "CallTimeout";
// The folder searched for servintf.dll after the program's own; relative folders are
// not searched (they would depend on the current folder).
inline constexpr const char* CorbaDeveloperFolderKey = "DeveloperFolder";
inline constexpr const char* DefaultDeveloperFolder = "x:\\build\\client";

class TCorbaIntf : public INServerConnection {
 public:
  // The three location lists as they are; SSL off; the default limits.
  TCorbaIntf(std::string ASessionProviderLocation, std::string ADataSetProviderLocation,
             std::string ATransactEngineLocation);
  // Reads section "CORBA" of the ini object (the connection settings without one).
  // Raises Exception "В ini-файле '<file>' не найдены параметры соединения к серверу"
  // when a service has no location.
  explicit TCorbaIntf(const TMemIniFile* AIniFile);

  std::string GetConnectionMode() override { return "CORBA"; }
  void Connect(const std::string& AUserName, bool ACertMode) override;
  void Disconnect() override;
  void SetSessionID(int64_t ASessionID) override;
  void BeforeClose() override;
  void ProcessJob(const std::string& ATask, bool ACompress, std::string& AResult) override;
  int StartJob(const std::string& ATask) override;
  bool CancelJob(int AJobID) override;
  void GetJobStatus(int AJobID, Variant& AData) override;
  void FetchJob(int AJobID, std::string& AResult) override;
  void GetMetadata(const std::string& AProviderName, Variant& AData) override;

  const std::string& SessionProviderLocation() const { return FSessionProviderLocation; }
  const std::string& DataSetProviderLocation() const { return FDataSetProviderLocation; }
  const std::string& TransactEngineLocation() const { return FTransactEngineLocation; }
  const std::string& SSLCertificateProviderName() const { return FSSLCertificateProviderName; }
  bool UseSSL() const { return FUseSSL; }

  // "corbaloc:iiop:1.2@" + piece + "/" + service for each piece, joined by ";".
  static std::string BuildLocationList(const std::vector<std::string>& APieces, const std::string& AServiceName);

 private:
  void ApplyServerList(const std::string& AServers, const std::string& AFileName);
  // Registers servintf.dll (the program folder's, else the developer folder's) unless
  // the ORB provider's class is registered already.
  void EnsureServIntf();
  void CreateOrb();
  void SetupSSL(const std::string& AUserName);
  void SetServicesSessionID(int32_t ASessionID);
  TComPtr<ITransactEngine> Engine();
  TComPtr<ITransactEngineEx> EngineEx();
  // The result buffer of a byte operation, unpacked when marked; the buffer is freed.
  std::string TakeResult(HRESULT ACall, void* ABuffer, int32_t ALength, IUnknown* AObject);

  std::string FSessionProviderLocation;
  std::string FDataSetProviderLocation;
  std::string FTransactEngineLocation;
  std::string FSSLCertificateProviderName;
  bool FUseSSL = false;
  std::mutex FLock;  // guards the four references below
  TComPtr<IORBProvider> FOrb;
  TComPtr<ISessionProvider> FSessionProvider;
  TComPtr<IDataSetProvider> FDataSetProvider;
  TComPtr<ITransactEngine> FTransactEngine;
  int FConnectTimeout = 15;
  int FCallTimeout = 60;
  size_t FMaxUnpackedSize;
  std::string FDeveloperFolder = DefaultDeveloperFolder;
};

// Registers the factory of TCorbaIntf for the server mode "CORBA" (every mode but
// "HTTP"). Called by the start-up on the main thread before any session is
// initialised.
void RegisterCorbaTransport();
