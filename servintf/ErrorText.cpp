/*
 * Turns the exception being handled into a result code and a message kept per thread, from which
 * the caller fetches it afterwards. Failures go through FailWith; success leaves the previous
 * message in place, so the text means something only after a failed call.
 */
#include "ErrorText.h"

#include <new>

#include "CorbaWide.h"
#include "ServIntf.hh"

namespace {

thread_local std::string ThreadErrorText;

std::string SystemExceptionText(const CORBA::SystemException& E) {
  const char* Minor = E.NP_minorString();
  return std::string("CORBA::") + E._name() + (Minor ? std::string(" (") + Minor + ")" : std::string());
}

}  // namespace

HRESULT FailWith(HRESULT AResult, const std::string& AMessage) {
  ThreadErrorText = AMessage;
  return AResult;
}

const std::string& LastErrorText() { return ThreadErrorText; }

char16_t* GiveText(const std::string& AText) {
  // Raising here lets GuardedCall report the shortage as E_OUTOFMEMORY.
  char16_t* Text = SysAllocString(Utf8ToUtf16(AText));
  if (!Text) throw std::bad_alloc();
  return Text;
}

HRESULT GiveLastErrorText(char16_t** AText) {
  if (!AText) return E_POINTER;
  *AText = SysAllocString(Utf8ToUtf16(ThreadErrorText));
  return *AText ? S_OK : E_OUTOFMEMORY;
}

// The rethrow recovers the exception's type; with none in flight it would end the process. Derived
// classes must stay ahead of their bases: ECallFailure placed after std::exception would lose its
// own result code.
HRESULT FailWithCurrentException() {
  try {
    throw;
  } catch (const ECallFailure& E) {
    return FailWith(E.Result(), E.what());
  } catch (const ServIntf::ServerRefusal& E) {
    return FailWith(E_FAIL, Utf8FromCorbaWide(E.message));
  } catch (const CORBA::SystemException& E) {
    return FailWith(E_FAIL, "Ошибка вызова сервера приложений: " + SystemExceptionText(E));
  } catch (const CORBA::Exception& E) {
    return FailWith(E_FAIL, std::string("Ошибка вызова сервера приложений: CORBA::") + E._name());
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, "Недостаточно памяти");
  } catch (const std::exception& E) {
    return FailWith(E_FAIL, E.what());
  } catch (...) {
    return FailWith(E_UNEXPECTED, "Неизвестная ошибка");
  }
}
