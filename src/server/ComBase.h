// The binary contract between a component library and the program that loads it:
// result codes, class and interface identifiers, the basic interface with its three
// first operations, class factories, the task allocator, wide texts and variants.
// Header only, so that a component library built apart from the updater (servintf.dll)
// fits it without linking anything of ours. A component library exports
// DllGetClassObject; on Windows it embeds a type library that names its classes, on
// Linux (no COM) it exports DllDescribeClasses in its place. Identifiers, the basic
// interfaces and the calling convention are those of the system's COM on Windows.
// Interfaces are abstract classes without destructors: an object is freed by its
// last Release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

using HRESULT = int32_t;

// The calling convention of component interfaces and entry points: the system's
// (__stdcall) on 32-bit Windows; the one convention of the other targets.
#if defined(_WIN32) && !defined(_WIN64)
#define UPDATER_COM_CALL __stdcall
#else
#define UPDATER_COM_CALL
#endif

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

inline constexpr bool Succeeded(HRESULT AResult) { return AResult >= 0; }
inline constexpr bool Failed(HRESULT AResult) { return AResult < 0; }

// A class or interface identifier.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};

  constexpr bool operator==(const TGUID& AOther) const {
    if (D1 != AOther.D1 || D2 != AOther.D2 || D3 != AOther.D3) return false;
    for (int I = 0; I < 8; ++I)
      if (D4[I] != AOther.D4[I]) return false;
    return true;
  }
  constexpr bool operator<(const TGUID& AOther) const {
    if (D1 != AOther.D1) return D1 < AOther.D1;
    if (D2 != AOther.D2) return D2 < AOther.D2;
    if (D3 != AOther.D3) return D3 < AOther.D3;
    for (int I = 0; I < 8; ++I)
      if (D4[I] != AOther.D4[I]) return D4[I] < AOther.D4[I];
    return false;
  }
};

namespace com_detail {
constexpr int HexDigit(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  return -1;
}
// The value of ACount hexadecimal digits at APos; -1 when one is not a digit.
constexpr int64_t HexValue(std::string_view AText, size_t APos, size_t ACount) {
  int64_t Value = 0;
  for (size_t I = APos; I < APos + ACount; ++I) {
    int Digit = HexDigit(AText[I]);
    if (Digit < 0) return -1;
    Value = Value * 16 + Digit;
  }
  return Value;
}
}  // namespace com_detail

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (digits in any case); false for any
// other text.
constexpr bool TryStringToGUID(std::string_view AText, TGUID& AGUID) {
  using com_detail::HexValue;
  if (AText.size() != 38 || AText[0] != '{' || AText[37] != '}' || AText[9] != '-' || AText[14] != '-' ||
      AText[19] != '-' || AText[24] != '-')
    return false;
  int64_t Parts[3] = {HexValue(AText, 1, 8), HexValue(AText, 10, 4), HexValue(AText, 15, 4)};
  for (int64_t Part : Parts)
    if (Part < 0) return false;
  TGUID Result;
  Result.D1 = static_cast<uint32_t>(Parts[0]);
  Result.D2 = static_cast<uint16_t>(Parts[1]);
  Result.D3 = static_cast<uint16_t>(Parts[2]);
  const size_t Bytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int I = 0; I < 8; ++I) {
    int64_t Byte = HexValue(AText, Bytes[I], 2);
    if (Byte < 0) return false;
    Result.D4[I] = static_cast<uint8_t>(Byte);
  }
  AGUID = Result;
  return true;
}

// An identifier written in the source; a malformed one does not compile where it is
// a constant.
consteval TGUID MakeGUID(std::string_view AText) {
  TGUID Result;
  if (!TryStringToGUID(AText, Result)) throw "malformed GUID";
  return Result;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits.
inline std::string GUIDToString(const TGUID& AGUID) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Text = "{";
  auto Put = [&](uint64_t AValue, int ACount) {
    for (int I = ACount - 1; I >= 0; --I) Text += Digits[(AValue >> (I * 4)) & 15];
  };
  Put(AGUID.D1, 8);
  Text += '-';
  Put(AGUID.D2, 4);
  Text += '-';
  Put(AGUID.D3, 4);
  Text += '-';
  for (int I = 0; I < 8; ++I) {
    if (I == 2) Text += '-';
    Put(AGUID.D4[I], 2);
  }
  return Text + "}";
}

// The basic interface: interface queries and reference counting.
class IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT UPDATER_COM_CALL QueryInterface(const TGUID& AIID, void** AObject) = 0;
  virtual uint32_t UPDATER_COM_CALL AddRef() = 0;
  virtual uint32_t UPDATER_COM_CALL Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The automation interface that dispatch interfaces descend from. Nothing here calls
// by name; the four operations only hold their places.
class IDispatch : public IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{00020400-0000-0000-C000-000000000046}");
  virtual HRESULT UPDATER_COM_CALL GetTypeInfoCount(uint32_t* ACount) = 0;
  virtual HRESULT UPDATER_COM_CALL GetTypeInfo(uint32_t AIndex, uint32_t ALocale, void** ATypeInfo) = 0;
  virtual HRESULT UPDATER_COM_CALL GetIDsOfNames(const TGUID& AIID, const char16_t** ANames, uint32_t ACount, uint32_t ALocale,
                                int32_t* ADispIDs) = 0;
  virtual HRESULT UPDATER_COM_CALL Invoke(int32_t ADispID, const TGUID& AIID, uint32_t ALocale, uint16_t AFlags, void* AParams,
                         void* AResult, void* AExcepInfo, uint32_t* AArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT UPDATER_COM_CALL CreateInstance(IUnknown* AOuter, const TGUID& AIID, void** AObject) = 0;
  virtual HRESULT UPDATER_COM_CALL LockServer(int32_t ALock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The message of the last failed call that an object made on the calling thread.
// Objects that can say more than their result code give this interface; the caller
// asks right after the failed call, on the same thread.
class IErrorText : public IUnknown {
 public:
  static constexpr TGUID IID = MakeGUID("{6F3C2E71-93D4-4B1A-9A0E-5C1D7B2F4E10}");
  virtual HRESULT UPDATER_COM_CALL GetErrorText(char16_t** AText) = 0;

 protected:
  ~IErrorText() = default;
};

// The task allocator: buffers and texts that a library gives to its caller are made
// with it, and the caller frees them with it.
inline void* CoTaskMemAlloc(size_t ASize) { return std::malloc(ASize == 0 ? 1 : ASize); }
inline void CoTaskMemFree(void* AMemory) { std::free(AMemory); }

// Wide texts (UTF-16, null-terminated) given out by a call are made with the task
// allocator; texts passed in stay the caller's.
inline char16_t* SysAllocString(std::u16string_view AText) {
  auto* Text = static_cast<char16_t*>(CoTaskMemAlloc((AText.size() + 1) * sizeof(char16_t)));
  if (!Text) return nullptr;
  std::memcpy(Text, AText.data(), AText.size() * sizeof(char16_t));
  Text[AText.size()] = 0;
  return Text;
}
inline void SysFreeString(char16_t* AText) { CoTaskMemFree(AText); }

// One code point of UTF-16 text from AIndex: a surrogate pair is taken whole (AIndex
// is left on its second half); an unpaired surrogate is U+FFFD.
inline char32_t NextUtf16CodePoint(std::u16string_view AText, size_t& AIndex) {
  char32_t Code = AText[AIndex];
  if (Code >= 0xD800 && Code <= 0xDBFF && AIndex + 1 < AText.size() && AText[AIndex + 1] >= 0xDC00 &&
      AText[AIndex + 1] <= 0xDFFF) {
    Code = 0x10000 + ((Code - 0xD800) << 10) + (AText[AIndex + 1] - 0xDC00);
    ++AIndex;
  } else if (Code >= 0xD800 && Code <= 0xDFFF) {
    Code = 0xFFFD;
  }
  return Code;
}

// Appends a code point as UTF-16 (a pair above U+FFFF).
inline void AppendUtf16(std::u16string& AText, char32_t ACode) {
  if (ACode >= 0x10000) {
    AText += static_cast<char16_t>(0xD800 + ((ACode - 0x10000) >> 10));
    AText += static_cast<char16_t>(0xDC00 + ((ACode - 0x10000) & 0x3FF));
  } else {
    AText += static_cast<char16_t>(ACode);
  }
}

// UTF-8 <-> UTF-16. A byte that is not valid UTF-8, and an unpaired surrogate, become
// U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string Result;
  Result.reserve(AText.size());
  size_t I = 0;
  while (I < AText.size()) {
    auto Byte = static_cast<unsigned char>(AText[I]);
    uint32_t Code = 0xFFFD;
    size_t Length = 1;
    if (Byte < 0x80) {
      Code = Byte;
    } else {
      size_t Need = Byte >= 0xF0 && Byte <= 0xF4 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC2 && Byte < 0xE0 ? 2 : 0;
      if (Need && I + Need <= AText.size()) {
        uint32_t Value = Byte & (0xFF >> (Need + 1));
        bool Valid = true;
        for (size_t K = 1; K < Need; ++K) {
          auto Next = static_cast<unsigned char>(AText[I + K]);
          if ((Next & 0xC0) != 0x80) Valid = false;
          Value = (Value << 6) | (Next & 0x3F);
        }
        static const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (Valid && Value >= Least[Need] && Value <= 0x10FFFF && (Value < 0xD800 || Value > 0xDFFF)) {
          Code = Value;
          Length = Need;
        }
      }
    }
    AppendUtf16(Result, Code);
    I += Length;
  }
  return Result;
}

inline std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    char32_t Code = NextUtf16CodePoint(AText, I);
    if (Code < 0x80) {
      Result += static_cast<char>(Code);
    } else if (Code < 0x800) {
      Result += static_cast<char>(0xC0 | (Code >> 6));
      Result += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Result += static_cast<char>(0xE0 | (Code >> 12));
      Result += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Result += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Result += static_cast<char>(0xF0 | (Code >> 18));
      Result += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
      Result += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Result += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }
  return Result;
}

// A null-terminated wide text (nullptr counts as empty) as UTF-8.
inline std::string WideToUtf8(const char16_t* AText) {
  return AText ? Utf16ToUtf8(std::u16string_view(AText)) : std::string();
}

// Variants that cross the boundary: empty, null, 32-bit integer, double, 16-bit
// Boolean (-1 true), wide text, or a one-dimensional array of variants. A variant
// given out owns its text and array, made with the task allocator; VariantClear
// frees them.
enum : uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_ARRAY = 0x2000,
};

struct VARIANT;
struct SAFEARRAY {
  uint32_t Count;
  VARIANT* Items;
};

struct VARIANT {
  uint16_t vt;
  union {
    int32_t lVal;
    double dblVal;
    int16_t boolVal;
    char16_t* bstrVal;
    SAFEARRAY* parray;  // with vt = VT_ARRAY | VT_VARIANT
  };
};

inline void VariantInit(VARIANT* AValue) {
  std::memset(AValue, 0, sizeof(VARIANT));
  AValue->vt = VT_EMPTY;
}

inline void VariantClear(VARIANT* AValue) {
  if (AValue->vt == VT_BSTR) {
    SysFreeString(AValue->bstrVal);
  } else if (AValue->vt == (VT_ARRAY | VT_VARIANT) && AValue->parray) {
    for (uint32_t I = 0; I < AValue->parray->Count; ++I) VariantClear(&AValue->parray->Items[I]);
    CoTaskMemFree(AValue->parray->Items);
    CoTaskMemFree(AValue->parray);
  }
  VariantInit(AValue);
}

// An array variant of ACount empty items, for the library to fill.
inline bool VariantMakeArray(VARIANT* AValue, uint32_t ACount) {
  VariantInit(AValue);
  auto* Array = static_cast<SAFEARRAY*>(CoTaskMemAlloc(sizeof(SAFEARRAY)));
  auto* Items = static_cast<VARIANT*>(CoTaskMemAlloc(sizeof(VARIANT) * ACount));
  if (!Array || !Items) {
    CoTaskMemFree(Array);
    CoTaskMemFree(Items);
    return false;
  }
  for (uint32_t I = 0; I < ACount; ++I) VariantInit(&Items[I]);
  Array->Count = ACount;
  Array->Items = Items;
  AValue->vt = VT_ARRAY | VT_VARIANT;
  AValue->parray = Array;
  return true;
}

// The description of a component library's classes, in place of its type library.
struct TComClassInfo {
  const char* Name;
  TGUID ClassID;
};
struct TComLibraryInfo {
  const char* Name;  // the library's name, as its type library would give it
  uint32_t ClassCount;
  const TComClassInfo* Classes;
};

// The two entry points of a component library (extern "C", default visibility).
using TDllGetClassObject = HRESULT(UPDATER_COM_CALL*)(const TGUID* AClassID, const TGUID* AIID, void** AObject);
using TDllDescribeClasses = const TComLibraryInfo* (*)();
inline constexpr const char* DllGetClassObjectName = "DllGetClassObject";
inline constexpr const char* DllDescribeClassesName = "DllDescribeClasses";

// An owned reference to an interface: released when the holder goes.
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  // Takes over a reference that the caller owns (no AddRef).
  explicit TComPtr(T* AObject) : FObject(AObject) {}
  TComPtr(const TComPtr& AOther) : FObject(AOther.FObject) {
    if (FObject) FObject->AddRef();
  }
  TComPtr(TComPtr&& AOther) noexcept : FObject(AOther.FObject) { AOther.FObject = nullptr; }
  TComPtr& operator=(TComPtr AOther) noexcept {
    std::swap(FObject, AOther.FObject);
    return *this;
  }
  ~TComPtr() { Reset(); }

  void Reset() {
    if (FObject) FObject->Release();
    FObject = nullptr;
  }
  T* Get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }
  // The place for an out parameter; whatever was held is released first.
  T** Put() {
    Reset();
    return &FObject;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

 private:
  T* FObject = nullptr;
};

// The interface I of an object, or nothing when it does not give it.
template <class I, class T>
TComPtr<I> QueryInterfaceOf(const TComPtr<T>& AObject) {
  TComPtr<I> Result;
  if (AObject && Failed(AObject->QueryInterface(I::IID, Result.PutVoid()))) Result.Reset();
  return Result;
}
