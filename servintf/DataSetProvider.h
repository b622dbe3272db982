// The data set provider: the metadata of a server's data providers. Of its
// operations only GetMetadata reaches the server; GetData and ApplyUpdates are not
// offered by the remote service (E_NOTIMPL). Calls of several threads at once.
#pragma once

#include "ServIntfHeaders.h"
#include "ServiceObject.h"

class TDataSetProvider final : public TServiceObject<IDataSetProvider, ServIntf::DataSetProvider> {
 public:
  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override;

  HRESULT UPDATER_COM_CALL GetData(const char16_t* AProviderName, const char16_t* AParams, VARIANT* AData) override;
  HRESULT UPDATER_COM_CALL GetMetadata(const char16_t* AProviderName, VARIANT* AData) override;
  HRESULT UPDATER_COM_CALL ApplyUpdates(const char16_t* AProviderName, const VARIANT* ADelta, VARIANT* AResult) override;
};
