/*
 * Both session operations fail at once without a server call, handing FailWith a text that points
 * to TransactEngine; settings and binding come from TServiceObject.
 */
#include "SessionProvider.h"

HRESULT TSessionProvider::QueryInterface(const TGUID& AIID, void** AObject) {
  return AnswerQuery<ISessionProvider, IService, IDispatch, IErrorText>(this, AIID, AObject);
}

HRESULT TSessionProvider::OpenSession(const char16_t*, char16_t**) {
  return FailWith(E_NOTIMPL, "Сессия открывается документом сессии через TransactEngine");
}

HRESULT TSessionProvider::CloseSession() {
  return FailWith(E_NOTIMPL, "Сессия закрывается документом сессии через TransactEngine");
}
