/*
 * Converts between calendar fields and a day-count double by way of a whole day number counted
 * from 0001-01-01. Encoding checks the fields, numbers the day and subtracts the number of
 * 1899-12-30; decoding adds that back and peels off year, month and day. The time of day is
 * handled apart from the date, as a fraction that runs forwards even in negative values. The Try
 * functions report bad fields by their result, which EncodeDate and EncodeTime turn into
 * exceptions.
 */
#include "DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/SysExceptions.h"

namespace {

constexpr bool IsLeapYear(int AYear) { return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0); }

constexpr int DaysInMonth(int AYear, int AMonth) {
  constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return AMonth == 2 && IsLeapYear(AYear) ? 29 : Days[AMonth - 1];
}

// Days from 0001-01-01 to the date (proleptic Gregorian).
constexpr int64_t DayNumber(int AYear, int AMonth, int ADay) {
  // The finished years give 365 days each plus their leap days. For 1899-12-30, Y is 1898: 692770
  // + 474 - 18 + 4 = 693230, then 334 for January to November and 29 make 693593.
  int64_t Y = AYear - 1;
  int64_t Days = Y * 365 + Y / 4 - Y / 100 + Y / 400;
  for (int M = 1; M < AMonth; ++M) Days += DaysInMonth(AYear, M);
  return Days + ADay - 1;
}

// Computed at compile time, so that other units' start-up code may already use it.
constexpr int64_t DayNumber18991230 = DayNumber(1899, 12, 30);

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AValue) {
  // The month is tested before DaysInMonth uses it as a table index. On failure AValue stays as it
  // was.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 ||
      ADay > DaysInMonth(AYear, AMonth))
    return false;
  AValue = static_cast<double>(DayNumber(AYear, AMonth, ADay) - DayNumber18991230);
  return true;
}

bool TryEncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond, TDateTime& AValue) {
  if (AHour < 0 || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 || ASecond > 59 ||
      AMillisecond < 0 || AMillisecond > 999)
    return false;
  AValue = (((AHour * 60 + AMinute) * 60 + ASecond) * 1000 + AMillisecond) / MSecsPerDay;
  return true;
}

// Splits a day number since 0001-01-01 into year, month and day.
void DecodeDayNumber(int64_t ADays, TSystemTime& AFields) {
  int64_t N400 = ADays / 146097, Rest = ADays % 146097;
  // The last day of a 400-year cycle would start a fifth century, so the quotient stops at 3; N1
  // is capped likewise for the last day of a leap year. Day 146096 gives 3, 24 and 3, hence year
  // 400 with 365 days left: 31 December.
  int64_t N100 = std::min<int64_t>(Rest / 36524, 3);
  Rest -= N100 * 36524;
  int64_t N4 = Rest / 1461;
  Rest %= 1461;
  int64_t N1 = std::min<int64_t>(Rest / 365, 3);
  Rest -= N1 * 365;
  AFields.Year = static_cast<int>(N400 * 400 + N100 * 100 + N4 * 4 + N1 + 1);
  AFields.Month = 1;
  while (Rest >= DaysInMonth(AFields.Year, AFields.Month)) Rest -= DaysInMonth(AFields.Year, AFields.Month++);
  AFields.Day = static_cast<int>(Rest + 1);
}

}  // namespace

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime Value = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, Value)) throw EConvertError("Invalid argument to date encode");
  return Value;
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond) {
  TDateTime Value = 0;
  if (!TryEncodeTime(AHour, AMinute, ASecond, AMillisecond, Value))
    throw EConvertError("Invalid argument to time encode");
  return Value;
}

bool TryEncodeDateTime(const TSystemTime& AFields, TDateTime& AValue) {
  TDateTime Date = 0, Time = 0;
  if (!TryEncodeDate(AFields.Year, AFields.Month, AFields.Day, Date) ||
      !TryEncodeTime(AFields.Hour, AFields.Minute, AFields.Second, AFields.Millisecond, Time))
    return false;
  // Before 1899-12-30 the whole part counts backwards while the fraction still runs
  // forwards from midnight.
  AValue = Date >= 0 ? Date + Time : Date - Time;
  return true;
}

TSystemTime DecodeDateTime(TDateTime AValue) {
  // Whole milliseconds since 1899-12-30, the time of day always forwards.
  double Days = std::trunc(AValue);
  // For -1.25 this takes a quarter day from day -1, giving 1899-12-29 06:00, the reverse of what
  // TryEncodeDateTime builds.
  int64_t TimeMs = std::llround(std::fabs(AValue - Days) * MSecsPerDay);
  int64_t DayCount = static_cast<int64_t>(Days);
  if (TimeMs >= 86400000) {  // rounding reached the next day
    TimeMs -= 86400000;
    DayCount += AValue >= 0 ? 1 : -1;
  }
  TSystemTime Fields;
  DecodeDayNumber(DayCount + DayNumber18991230, Fields);
  Fields.Hour = static_cast<int>(TimeMs / 3600000);
  Fields.Minute = static_cast<int>(TimeMs / 60000 % 60);
  Fields.Second = static_cast<int>(TimeMs / 1000 % 60);
  Fields.Millisecond = static_cast<int>(TimeMs % 1000);
  return Fields;
}

TDateTime SystemTimeToDateTime(const TSystemTime& ATime) {
  TDateTime Value = 0;
  // The result can be ignored: impossible fields leave Value at 0.
  TryEncodeDateTime(ATime, Value);
  return Value;
}

TDateTime Now() { return SystemTimeToDateTime(GetLocalTimeNow()); }
