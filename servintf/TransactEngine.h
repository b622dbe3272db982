// The transaction engine: runs tasks on the application server (bytes in, bytes
// out, packed as the caller and the server choose), starts background jobs, gives
// their status and results and cancels them. Calls of several threads at once.
#pragma once

#include "ServIntfHeaders.h"
#include "ServiceObject.h"

class TTransactEngine final : public TServiceObject<ITransactEngine, ServIntf::TransactEngine>,
                              public ITransactEngineEx {
 public:
  HRESULT QueryInterface(const TGUID& AIID, void** AObject) override;
  uint32_t AddRef() override { return TServiceObject::AddRef(); }
  uint32_t Release() override { return TServiceObject::Release(); }

  HRESULT ProcessTask(const char16_t* ATask, char16_t** AResult) override;
  HRESULT StartJob(const char16_t* ATask, int32_t* AJobID) override;
  HRESULT FetchTask(int32_t AJobID, char16_t** AResult) override;
  HRESULT GetJobStatus(int32_t AJobID, VARIANT* AStatus) override;
  HRESULT CancelJob(int32_t AJobID, int16_t* ACancelled) override;

  HRESULT ProcessJob(int32_t ALength, const void* AData, int32_t* AResultLength, void** AResult) override;
  HRESULT FetchJob(int32_t AJobID, int32_t* AResultLength, void** AResult) override;
};
