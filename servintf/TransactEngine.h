// The transaction engine: runs tasks on the application server (bytes in, bytes
// out, packed as the caller and the server choose), starts background jobs, gives
// their status and results and cancels them. Calls of several threads at once.
#pragma once

#include "ServIntfHeaders.h"
#include "ServiceObject.h"

class TTransactEngine final : public TServiceObject<ITransactEngine, ServIntf::TransactEngine>,
                              public ITransactEngineEx {
 public:
  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override;
  uint32_t UPDATER_COM_CALL AddRef() override { return TServiceObject::AddRef(); }
  uint32_t UPDATER_COM_CALL Release() override { return TServiceObject::Release(); }

  HRESULT UPDATER_COM_CALL ProcessTask(const char16_t* ATask, char16_t** AResult) override;
  HRESULT UPDATER_COM_CALL StartJob(const char16_t* ATask, int32_t* AJobID) override;
  HRESULT UPDATER_COM_CALL FetchTask(int32_t AJobID, char16_t** AResult) override;
  HRESULT UPDATER_COM_CALL GetJobStatus(int32_t AJobID, VARIANT* AStatus) override;
  HRESULT UPDATER_COM_CALL CancelJob(int32_t AJobID, int16_t* ACancelled) override;

  HRESULT UPDATER_COM_CALL ProcessJob(int32_t ALength, const void* AData, int32_t* AResultLength, void** AResult) override;
  HRESULT UPDATER_COM_CALL FetchJob(int32_t AJobID, int32_t* AResultLength, void** AResult) override;
};
