/*
 * Text and number conversions over the variant, each a visitor that std::visit applies to the held
 * alternative. The readers of text all end in TryStrToInt: StrToInt turns its false into an
 * exception, StrToBool tries it before the words, and VarToIntDef reaches it through StrToInt for
 * a string value. Nothing is shared between calls.
 */
#include "Variants.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

#include "common/NSysUtils.h"
#include "platform/SysExceptions.h"

namespace {

std::string FloatToStr(double AValue) {
  char Buffer[64];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, AValue);
  return std::string(Buffer, Result.ptr);
}

[[noreturn]] void RaiseNotInteger(const std::string& AText) {
  throw EConvertError("'" + AText + "' is not a valid integer value");
}

}  // namespace

std::string VarToStr(const Variant& AValue) {
  struct TVisitor {
    std::string operator()(const TUnassigned&) const { return {}; }
    std::string operator()(const TNull&) const { return {}; }
    std::string operator()(bool B) const { return B ? "True" : "False"; }
    std::string operator()(int64_t I) const { return std::to_string(I); }
    std::string operator()(double D) const { return FloatToStr(D); }
    std::string operator()(const std::string& S) const { return S; }
    std::string operator()(const TVariantArray&) const {
      throw EConvertError("Invalid variant type conversion");
    }
  };
  return std::visit(TVisitor{}, AValue.Value());
}

bool TryStrToInt(const std::string& AText, int& AValue) {
  size_t Pos = 0;
  while (Pos < AText.size() && AText[Pos] == ' ') ++Pos;
  bool Negative = false;
  if (Pos < AText.size() && (AText[Pos] == '-' || AText[Pos] == '+')) Negative = AText[Pos++] == '-';
  int Base = 10;
  if (Pos < AText.size() && AText[Pos] == '$') {
    Base = 16;
    // Pos is at most size() here, so compare cannot throw, even for a text of blanks alone.
    ++Pos;
  } else if (AText.compare(Pos, 2, "0x") == 0 || AText.compare(Pos, 2, "0X") == 0) {
    Base = 16;
    Pos += 2;
  }
  if (Pos >= AText.size()) return false;
  int64_t Value = 0;
  const char* First = AText.data() + Pos;
  const char* Last = AText.data() + AText.size();
  auto Result = std::from_chars(First, Last, Value, Base);
  // from_chars accepts a minus sign of its own, so "--5" arrives here as -5 and is refused. The
  // whole rest must be consumed: "5 " fails.
  if (Result.ec != std::errc() || Result.ptr != Last || Value < 0) return false;
  if (Negative) Value = -Value;
  // Hexadecimal texts may name the full 32 bits, as in $FFFFFFFF.
  if (Base == 16 && !Negative && Value <= UINT32_MAX) Value = static_cast<int32_t>(static_cast<uint32_t>(Value));
  // The 64-bit Value lets "-2147483648" through, whose digits alone exceed INT_MAX. "$FFFFFFFF"
  // has become -1 by now, while 4294967295 in decimal fails.
  if (Value < INT_MIN || Value > INT_MAX) return false;
  AValue = static_cast<int>(Value);
  return true;
}

int StrToInt(const std::string& AText) {
  int Value = 0;
  if (!TryStrToInt(AText, Value)) RaiseNotInteger(AText);
  return Value;
}

bool StrToBool(const std::string& AText) {
  int Number = 0;
  if (TryStrToInt(AText, Number)) return Number != 0;
  if (SameText(AText, "true")) return true;
  if (SameText(AText, "false")) return false;
  throw EConvertError("'" + AText + "' is not a valid boolean value");
}

int VarToIntDef(const Variant& AValue, int ADefault) {
  struct TVisitor {
    int Default;
    int operator()(const TUnassigned&) const { return 0; }
    int operator()(const TNull&) const { return Default; }
    // True is -1, all bits set, as in OLE Automation.
    int operator()(bool B) const { return B ? -1 : 0; }
    int operator()(int64_t I) const {
      if (I < INT_MIN || I > INT_MAX) throw ERangeError("Range check error");
      return static_cast<int>(I);
    }
    int operator()(double D) const {
      double Rounded = std::nearbyint(D);  // banker's rounding, as the variant conversion does
      // Written as a negated range test so that NaN, which fails both comparisons, raises too.
      if (!(Rounded >= INT_MIN && Rounded <= INT_MAX)) throw ERangeError("Range check error");
      return static_cast<int>(Rounded);
    }
    int operator()(const std::string& S) const { return StrToInt(S); }
    int operator()(const TVariantArray&) const { throw EConvertError("Invalid variant type conversion"); }
  };
  return std::visit(TVisitor{ADefault}, AValue.Value());
}

int VarToInt(const Variant& AValue) { return VarToIntDef(AValue, 0); }
