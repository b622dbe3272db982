/*
 * Serves metadata by a remote call: the name is converted first, the call runs through the base
 * class, and the CORBA Any that comes back is turned into a VARIANT.
 */
#include "DataSetProvider.h"

#include "AnyToVariant.h"
#include "CorbaWide.h"

HRESULT TDataSetProvider::QueryInterface(const TGUID& AIID, void** AObject) {
  return AnswerQuery<IDataSetProvider, IService, IDispatch, IErrorText>(this, AIID, AObject);
}

HRESULT TDataSetProvider::GetData(const char16_t*, const char16_t*, VARIANT*) {
  return FailWith(E_NOTIMPL, "Операция GetData не поддерживается");
}

HRESULT TDataSetProvider::GetMetadata(const char16_t* AProviderName, VARIANT* AData) {
  return GuardedCall([&] {
    // Checked before the remote call, so a null address fails without a round trip.
    OutArg(AData);
    CORBA::WString_var Name =
        CorbaWideFromUtf16(AProviderName ? std::u16string_view(AProviderName) : std::u16string_view());
    CORBA::Any_var Metadata;
    Call([&](ServIntf::DataSetProvider_ptr AProvider) { Metadata = AProvider->GetMetadata(SessionID(), Name.in()); });
    // AData is touched only once the call has succeeded.
    VariantInit(AData);
    AnyToVariant(Metadata.in(), AData);
  });
}

HRESULT TDataSetProvider::ApplyUpdates(const char16_t*, const VARIANT*, VARIANT*) {
  return FailWith(E_NOTIMPL, "Операция ApplyUpdates не поддерживается");
}
