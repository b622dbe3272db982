// The certificate provider that an SSL connection of the CORBA transport takes its
// client certificate from: a component class named in the settings, asked for the
// user's certificate, private key and key password (PEM texts and a text) and for
// the certificates of the authorities that the server's certificate must chain to.
// Texts given out are made with the task allocator. The key password is a secret:
// it goes to the ORB and nowhere else.
#pragma once

#include "server/ComBase.h"

class ICertificateProvider : public IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{DD63E950-4BA9-4BC8-8A00-6D50C1279CE4}");
  virtual HRESULT UPDATER_COM_CALL GetCertificate(const char16_t* AUserName, char16_t** APem) = 0;
  virtual HRESULT UPDATER_COM_CALL GetPrivateKey(const char16_t* AUserName, char16_t** APem) = 0;
  virtual HRESULT UPDATER_COM_CALL GetKeyPassword(const char16_t* AUserName, char16_t** APassword) = 0;
  virtual HRESULT UPDATER_COM_CALL GetCACertificates(char16_t** APem) = 0;

 protected:
  ~ICertificateProvider() = default;
};
