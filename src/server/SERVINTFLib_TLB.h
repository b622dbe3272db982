// The classes and interfaces of servintf.dll, the CORBA client component library
// that the CORBA transport drives: an ORB provider and three services (session
// provider, data set provider, transaction engine), each pointed at its server
// location. The order of the operations is the library's binary contract (each
// operation's place in the interface is fixed); every operation reports failure
// through its result code, with the message through IErrorText. Wide texts passed in
// stay the caller's; texts, variants and buffers given out are the caller's to free
// with the task allocator.
#pragma once

#include <cstdint>

#include "server/ComBase.h"

inline constexpr TGUID CLASS_ORBProvider = MakeGUID("{DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}");
inline constexpr TGUID CLASS_DataSetProvider = MakeGUID("{267B87D1-7FB2-4CF3-A652-873882BDF402}");
inline constexpr TGUID CLASS_SessionProvider = MakeGUID("{555CDEF4-EBEE-494B-859B-B98BE1B22021}");
inline constexpr TGUID CLASS_TransactEngine = MakeGUID("{FF070A59-E236-4D80-8F2B-9F07BFFFAAD9}");

// The ORB of the process, shared by the services.
class IORBProvider : public IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{DEB23949-1C82-4F64-B16E-C4D4AE2EF84C}");
  // An option of the ORB, before Initialize: "ConnectTimeout" and "CallTimeout" in
  // milliseconds (0: none). Other names are refused with E_INVALIDARG.
  virtual HRESULT UPDATER_COM_CALL SetOption(const char16_t* AName, const char16_t* AValue) = 0;
  // Starts the ORB; AThreadModel 1 lets several threads call at once.
  virtual HRESULT UPDATER_COM_CALL Initialize(int32_t AThreadModel) = 0;
  virtual HRESULT UPDATER_COM_CALL Shutdown() = 0;
  virtual HRESULT UPDATER_COM_CALL GetInitialized(int16_t* AValue) = 0;
  virtual HRESULT UPDATER_COM_CALL GetVersion(char16_t** AVersion) = 0;
  virtual HRESULT UPDATER_COM_CALL GetOption(const char16_t* AName, char16_t** AValue) = 0;

 protected:
  ~IORBProvider() = default;
};

// SSL settings of the ORB, given before the services bind.
class IORBSecurity : public IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{A86FBD91-D414-4197-9031-AE64623F9658}");
  virtual HRESULT UPDATER_COM_CALL GetVerifyMode(int32_t* AMode) = 0;
  // -1: the peer's certificate must verify against the CA certificates.
  virtual HRESULT UPDATER_COM_CALL SetVerifyMode(int32_t AMode) = 0;
  virtual HRESULT UPDATER_COM_CALL SetCertificate(const char16_t* APem) = 0;
  virtual HRESULT UPDATER_COM_CALL SetPrivateKey(const char16_t* APem) = 0;
  virtual HRESULT UPDATER_COM_CALL SetKeyPassword(const char16_t* APassword) = 0;
  virtual HRESULT UPDATER_COM_CALL SetCACertificates(const char16_t* APem) = 0;

 protected:
  ~IORBSecurity() = default;
};

// What every service has: its location list, the session it acts for, how it binds
// and whether it keeps its connection alive.
class IService : public IDispatch {
 public:
  static constexpr TGUID IID = MakeGUID("{A86FBD91-D414-4197-9031-AE64623F9657}");
  virtual HRESULT UPDATER_COM_CALL GetLocation(char16_t** ALocation) = 0;
  // One or more corbaloc URLs separated by ";", tried in order.
  virtual HRESULT UPDATER_COM_CALL SetLocation(const char16_t* ALocation) = 0;
  virtual HRESULT UPDATER_COM_CALL GetSessionID(int32_t* ASessionID) = 0;
  virtual HRESULT UPDATER_COM_CALL SetSessionID(int32_t ASessionID) = 0;
  virtual HRESULT UPDATER_COM_CALL GetBindMode(int32_t* AMode) = 0;
  // -1: bind to the first location that answers, again after a lost connection.
  virtual HRESULT UPDATER_COM_CALL SetBindMode(int32_t AMode) = 0;
  virtual HRESULT UPDATER_COM_CALL GetKeepAlive(int32_t* AInterval) = 0;
  // Seconds between keep-alive calls; 0: none.
  virtual HRESULT UPDATER_COM_CALL SetKeepAlive(int32_t AInterval) = 0;

 protected:
  ~IService() = default;
};

class ISessionProvider : public IService {
 public:
  static constexpr TGUID IID = MakeGUID("{BB5A3643-D0D1-4BEB-A45E-13AB6FDB3E8F}");
  virtual HRESULT UPDATER_COM_CALL OpenSession(const char16_t* ADocument, char16_t** AAnswer) = 0;
  virtual HRESULT UPDATER_COM_CALL CloseSession() = 0;

 protected:
  ~ISessionProvider() = default;
};

class IDataSetProvider : public IService {
 public:
  static constexpr TGUID IID = MakeGUID("{045B5F7C-8761-4B67-A0CB-61E2D6394883}");
  virtual HRESULT UPDATER_COM_CALL GetData(const char16_t* AProviderName, const char16_t* AParams, VARIANT* AData) = 0;
  // The metadata of a provider: a document (text) or arrays of field descriptions.
  virtual HRESULT UPDATER_COM_CALL GetMetadata(const char16_t* AProviderName, VARIANT* AData) = 0;
  virtual HRESULT UPDATER_COM_CALL ApplyUpdates(const char16_t* AProviderName, const VARIANT* ADelta, VARIANT* AResult) = 0;

 protected:
  ~IDataSetProvider() = default;
};

class ITransactEngine : public IService {
 public:
  static constexpr TGUID IID = MakeGUID("{2EEB7923-B34D-4B72-A99E-973DFAAC072D}");
  virtual HRESULT UPDATER_COM_CALL ProcessTask(const char16_t* ATask, char16_t** AResult) = 0;
  // Starts a task as a background job of the server; gives its number.
  virtual HRESULT UPDATER_COM_CALL StartJob(const char16_t* ATask, int32_t* AJobID) = 0;
  virtual HRESULT UPDATER_COM_CALL FetchTask(int32_t AJobID, char16_t** AResult) = 0;
  // A status document (text) or an array of the six status values.
  virtual HRESULT UPDATER_COM_CALL GetJobStatus(int32_t AJobID, VARIANT* AStatus) = 0;
  // ACancelled: -1 when the server cancelled the job, 0 otherwise.
  virtual HRESULT UPDATER_COM_CALL CancelJob(int32_t AJobID, int16_t* ACancelled) = 0;

 protected:
  ~ITransactEngine() = default;
};

// The transaction engine's byte operations: tasks and results as UTF-8 bytes, packed
// ("gzipv2" and a gzip member) when large. Result buffers are made with the task
// allocator.
class ITransactEngineEx : public IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{4BC670C9-9C2A-44E9-85B9-43CADD2FC898}");
  virtual HRESULT UPDATER_COM_CALL ProcessJob(int32_t ALength, const void* AData, int32_t* AResultLength, void** AResult) = 0;
  virtual HRESULT UPDATER_COM_CALL FetchJob(int32_t AJobID, int32_t* AResultLength, void** AResult) = 0;

 protected:
  ~ITransactEngineEx() = default;
};
