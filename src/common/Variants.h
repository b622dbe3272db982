// A small variant: the values that XML attributes, settings and array texts carry
// (unassigned, null, Boolean, integer, floating point, text, or an array of values).
// A plain value; copy freely.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class Variant;
using TVariantArray = std::vector<Variant>;

struct TUnassigned {
  bool operator==(const TUnassigned&) const = default;
};
struct TNull {
  bool operator==(const TNull&) const = default;
};

class Variant {
 public:
  Variant() = default;
  Variant(TNull) : FValue(TNull{}) {}
  Variant(bool AValue) : FValue(AValue) {}
  Variant(int AValue) : FValue(static_cast<int64_t>(AValue)) {}
  // A 64-bit integer: held like a 32-bit one, but it remembers its width (IsInt64),
  // since some users accept 32-bit integers only.
  Variant(int64_t AValue) : FValue(AValue), FInt64(true) {}
  Variant(double AValue) : FValue(AValue) {}
  Variant(const char* AValue) : FValue(std::string(AValue)) {}
  Variant(std::string AValue) : FValue(std::move(AValue)) {}
  Variant(TVariantArray AValue) : FValue(std::move(AValue)) {}

  static Variant Null() { return Variant(TNull{}); }

  bool IsUnassigned() const { return std::holds_alternative<TUnassigned>(FValue); }
  bool IsNull() const { return std::holds_alternative<TNull>(FValue); }
  bool IsString() const { return std::holds_alternative<std::string>(FValue); }
  bool IsArray() const { return std::holds_alternative<TVariantArray>(FValue); }
  const std::string& AsString() const { return std::get<std::string>(FValue); }
  const TVariantArray& AsArray() const { return std::get<TVariantArray>(FValue); }
  // Made from a 64-bit integer rather than from an int (or a smaller integer type).
  bool IsInt64() const { return FInt64; }

  // Equal values; the width of an integer does not count.
  bool operator==(const Variant& AOther) const { return FValue == AOther.FValue; }

  using TValue = std::variant<TUnassigned, TNull, bool, int64_t, double, std::string, TVariantArray>;
  const TValue& Value() const { return FValue; }

 private:
  TValue FValue;
  bool FInt64 = false;
};

// The text of a value: empty for unassigned and null, "True"/"False", decimal
// numbers with a point. Raises EConvertError for an array.
std::string VarToStr(const Variant& AValue);

// A signed 32-bit integer from text: optional blanks, a sign, decimal digits or a
// hexadecimal number after "$" or "0x". Raises EConvertError
// "'<text>' is not a valid integer value".
int StrToInt(const std::string& AText);
bool TryStrToInt(const std::string& AText, int& AValue);
// A Boolean from text: a number as StrToInt reads it (0 is false, any other number
// true) or "true" / "false" in any case. Raises EConvertError
// "'<text>' is not a valid boolean value".
bool StrToBool(const std::string& AText);

// The default for null, otherwise the value as a 32-bit integer (unassigned gives 0;
// text that is not a number raises EConvertError).
int VarToIntDef(const Variant& AValue, int ADefault);
int VarToInt(const Variant& AValue);
