/*
 * Turns a list of named values into form body text. SetValue is the only way in, since Append goes
 * through it too, and that keeps the names unique. GetURLStr then walks the first FCount entries
 * and sends a date-time to FormatParamDateTime and other non-null values to URLEncodeValue.
 */
#include "server/HTTPParams.h"

#include <cmath>
#include <cstdio>

#include "common/NSysUtils.h"

namespace {

constexpr int ParamsGrowBy = 8;

bool IsEncodedChar(unsigned char AChar) {
  return (AChar >= ' ' && AChar <= '/') || (AChar >= ':' && AChar <= '?') ||
         (AChar >= '[' && AChar <= '`') || (AChar >= '{' && AChar <= '~');
}


}  // namespace

TfxHttpValue TfxHttpValue::DateTime(TDateTime AValue) {
  TfxHttpValue Result(AValue);
  Result.FIsDateTime = true;
  return Result;
}

// The variant must hold a double, as it does after DateTime; std::get raises
// std::bad_variant_access for another type.
TDateTime TfxHttpValue::AsDateTime() const { return std::get<double>(FValue.Value()); }

void TfxHttpParams::Clear() {
  FParams.clear();
  FCount = 0;
}

int TfxHttpParams::IndexOf(const std::string& AName) const {
  for (int I = 0; I < FCount; ++I)
    if (SameText(FParams[I].Name, AName)) return I;
  return -1;
}

void TfxHttpParams::SetValue(const std::string& AName, const TfxHttpValue& AValue) {
  int Index = IndexOf(AName);
  if (Index >= 0) {
    FParams[Index].Value = AValue;
    return;
  }
  // A count that is a multiple of 8 means no spare entry is left: 0 grows the list to 8, 8 to 16.
  // This holds because FCount rises by one here and Clear empties the vector together with it.
  if (FCount % ParamsGrowBy == 0) FParams.resize(FCount + ParamsGrowBy);
  FParams[FCount++] = TfxHttpParam{AName, AValue};
}

void TfxHttpParams::Append(const TfxHttpParams& AParams) {
  for (int I = 0; I < AParams.FCount; ++I) SetValue(AParams.FParams[I].Name, AParams.FParams[I].Value);
}

std::string TfxHttpParams::GetURLStr() const {
  std::string Result;
  for (int I = 0; I < FCount; ++I) {
    const TfxHttpParam& Param = FParams[I];
    AppendWithSeparator(Result, Param.Name, "&");
    const TfxHttpValue& Value = Param.Value;
    // A null value leaves the bare name: a=1 followed by a null b gives "a=1&b".
    if (Value.Value().IsNull()) continue;
    Result += '=';
    Result += Value.IsDateTime() ? FormatParamDateTime(Value.AsDateTime()) : URLEncodeValue(VarToStr(Value.Value()));
  }
  return Result;
}

std::string URLEncodeValue(const std::string& AValue) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Result;
  Result.reserve(AValue.size());
  for (char Char : AValue) {
    auto Code = static_cast<unsigned char>(Char);
    if (!IsEncodedChar(Code)) {
      Result += Char;
      continue;
    }
    // High half first, then low: "/" is 0x2F and becomes "%2F".
    Result += '%';
    Result += Hex[Code >> 4];
    Result += Hex[Code & 0x0F];
  }
  return Result;
}

std::string FormatParamDateTime(TDateTime AValue) {
  // 2.0 gives only a date, 0.25 only "06:00:00.000", 2.25 both. Zero and negative values give "".
  double Days = std::trunc(AValue);
  bool HasDate = Days > 0;
  bool HasTime = AValue - Days > 0;
  if (!HasDate && !HasTime) return "";
  // The fields of the whole value, so that a time that rounds up to midnight moves
  // the date on as well.
  TSystemTime F = DecodeDateTime(AValue);
  char Date[16] = "", Time[16] = "";
  if (HasDate) std::snprintf(Date, sizeof Date, "%04d-%02d-%02d", F.Year, F.Month, F.Day);
  if (HasTime) std::snprintf(Time, sizeof Time, "%02d:%02d:%02d.%03d", F.Hour, F.Minute, F.Second, F.Millisecond);
  return std::string(Date) + (HasDate && HasTime ? "T" : "") + Time;
}
