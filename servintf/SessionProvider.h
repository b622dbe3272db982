// The session provider: the server's sessions are opened and closed by session
// documents through the transaction engine, so OpenSession and CloseSession are
// not offered (E_NOTIMPL); the remote service only keeps a session alive.
// Calls of several threads at once.
#pragma once

#include "ServIntfHeaders.h"
#include "ServiceObject.h"

class TSessionProvider final : public TServiceObject<ISessionProvider, ServIntf::SessionProvider> {
 public:
  HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) override;

  HRESULT UPDATER_COM_CALL OpenSession(const char16_t* ADocument, char16_t** AAnswer) override;
  HRESULT UPDATER_COM_CALL CloseSession() override;
};
