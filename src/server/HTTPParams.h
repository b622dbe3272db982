// Form parameters of HTTP requests: an ordered list of name/value pairs whose names are
// unique without regard to case, and its form body text (name=value pairs joined by "&",
// values percent-encoded). Plain values owned by their user; one thread at a time.
#pragma once

#include <concepts>
#include <string>
#include <utility>
#include <vector>

#include "common/DateTime.h"
#include "common/Variants.h"

// A parameter value: any variant, or a date-time. A date-time is kept apart because a
// TDateTime is a plain double and the form writes it as date text, not as a number.
class TfxHttpValue {
 public:
  TfxHttpValue() = default;
  template <typename T>
    requires std::constructible_from<Variant, T>
  TfxHttpValue(T&& AValue) : FValue(std::forward<T>(AValue)) {}
  static TfxHttpValue DateTime(TDateTime AValue);

  bool IsDateTime() const { return FIsDateTime; }
  const Variant& Value() const { return FValue; }
  TDateTime AsDateTime() const;

 private:
  Variant FValue;
  bool FIsDateTime = false;
};

struct TfxHttpParam {
  std::string Name;
  TfxHttpValue Value;
};

class TfxHttpParams {
 public:
  void Clear();
  // Replaces the value of the entry whose name equals AName without regard to case
  // (the entry keeps its place and its spelling); otherwise appends a new entry.
  void SetValue(const std::string& AName, const TfxHttpValue& AValue);
  // SetValue for each entry of AParams, in order.
  void Append(const TfxHttpParams& AParams);
  // The form body: each name (preceded by "&" unless the text is still empty), then,
  // unless the value is null, "=" and the value: a date-time as FormatParamDateTime,
  // anything else as its text through URLEncodeValue. Names are not encoded. Raises
  // EConvertError for an array value.
  std::string GetURLStr() const;

  int Count() const { return FCount; }
  const TfxHttpParam& operator[](int AIndex) const { return FParams[AIndex]; }

 private:
  int IndexOf(const std::string& AName) const;

  // Grows by 8 entries at a time; entries past FCount are spare.
  std::vector<TfxHttpParam> FParams;
  int FCount = 0;
};

// Writes each of the 32 printable ASCII punctuation characters (space to "/", ":" to
// "?", "[" to "`", "{" to "~") as "%" and two upper-case hex digits; copies letters,
// digits, control characters and every byte above the ASCII range unchanged.
std::string URLEncodeValue(const std::string& AValue);

// "YYYY-MM-DD" when the whole-day part is above zero, "HH:MM:SS.ZZZ" when the fraction
// of the day is above zero, "T" between the two; "" when neither.
std::string FormatParamDateTime(TDateTime AValue);
