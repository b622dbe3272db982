/*
 * Converts a CORBA any by trying one extraction after another until a type fits. Sequences recurse
 * through SetArray, which calls AnyToVariant for each item.
 */
#include "AnyToVariant.h"

#include <new>

#include "CorbaWide.h"
#include "ErrorText.h"
#include "ServIntf.hh"

namespace {

void SetText(VARIANT* AVariant, std::u16string_view AText) {
  // The type tag is set only after the allocation succeeds, so a failure leaves the variant empty.
  AVariant->bstrVal = SysAllocString(AText);
  if (!AVariant->bstrVal) throw std::bad_alloc();
  AVariant->vt = VT_BSTR;
}

void SetArray(VARIANT* AVariant, const ServIntf::AnySeq& AItems) {
  if (!VariantMakeArray(AVariant, AItems.length())) throw std::bad_alloc();
  for (CORBA::ULong I = 0; I < AItems.length(); ++I) AnyToVariant(AItems[I], &AVariant->parray->Items[I]);
}

}  // namespace

void AnyToVariant(const CORBA::Any& AValue, VARIANT* AVariant) {
  VariantClear(AVariant);
  const CORBA::WChar* Wide = nullptr;
  const char* Narrow = nullptr;
  const ServIntf::AnySeq* Items = nullptr;
  CORBA::Long Long = 0;
  CORBA::Double Double = 0;
  CORBA::Boolean Boolean = false;
  // Needed when no extraction fits: a null or void any leaves the variant as cleared, another kind
  // raises with its number.
  CORBA::TypeCode_var Type = AValue.type();
  if (AValue >>= Wide) {
    SetText(AVariant, Utf16FromCorbaWide(Wide));
  } else if (AValue >>= Narrow) {
    SetText(AVariant, Utf8ToUtf16(Narrow));
  } else if (AValue >>= Long) {
    AVariant->vt = VT_I4;
    AVariant->lVal = Long;
  } else if (AValue >>= Double) {
    AVariant->vt = VT_R8;
    AVariant->dblVal = Double;
  } else if (AValue >>= CORBA::Any::to_boolean(Boolean)) {
    AVariant->vt = VT_BOOL;
    // VARIANT_BOOL uses -1, all bits set, for true.
    AVariant->boolVal = Boolean ? -1 : 0;
  } else if (AValue >>= Items) {
    // An item may throw halfway through, so the part-filled array is cleared before the exception
    // goes on.
    try {
      SetArray(AVariant, *Items);
    } catch (...) {
      VariantClear(AVariant);
      throw;
    }
  } else if (Type->kind() != CORBA::tk_null && Type->kind() != CORBA::tk_void) {
    throw ECallFailure("Сервер дал значение неподдерживаемого типа (CORBA TCKind " +
                       std::to_string(static_cast<int>(Type->kind())) + ")");
  }
}
