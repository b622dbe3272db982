/*
 * Turns failed result codes into exceptions. OleCheck first asks the object for its own message
 * and falls back to the table of texts in ComErrorMessage, so a code without an entry still gives
 * a readable error.
 */
#include "ComErrors.h"

#include <cstdio>

#include "platform/SysExceptions.h"

std::string ComErrorMessage(HRESULT ACode) {
  struct TKnown {
    HRESULT Code;
    const char* Text;
  };
  static const TKnown Known[] = {
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_OUTOFMEMORY, "Not enough storage is available to complete this operation"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
      {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {TYPE_E_CANTLOADLIBRARY, "Error loading type library/DLL."},
  };
  for (const TKnown& Entry : Known)
    if (Entry.Code == ACode) return Entry.Text;
  // An unlisted code such as 0x80070005 becomes "OLE error 80070005": 18 characters and the
  // terminator, which fit the 32 bytes.
  char Text[32];
  std::snprintf(Text, sizeof(Text), "OLE error %.8X", static_cast<unsigned>(ACode));
  return Text;
}

void OleCheck(HRESULT AResult, IUnknown* AObject) {
  if (Succeeded(AResult)) return;
  if (AObject) {
    TComPtr<IErrorText> Info;
    if (Succeeded(AObject->QueryInterface(IErrorText::IID, Info.PutVoid())) && Info) {
      char16_t* Text = nullptr;
      if (Succeeded(Info->GetErrorText(&Text)) && Text && *Text) {
        // The text is copied before it is freed, because the throw leaves the function and skips
        // the release below.
        std::string Message = WideToUtf8(Text);
        SysFreeString(Text);
        throw EOleException(AResult, Message);
      }
      // Reached when the object gave no usable text; SysFreeString accepts null.
      SysFreeString(Text);
    }
  }
  throw EOleSysError(AResult, ComErrorMessage(AResult));
}
