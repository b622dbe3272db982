// The date-time value of the system: a double counting days since 1899-12-30 00:00,
// the fraction being the time of day; 0 means no date and no time. Encoding and
// decoding to calendar fields, and the link to the platform's broken-down time.
#pragma once

#include "platform/SystemTime.h"

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

// Raises EConvertError "Invalid argument to date encode" for an impossible date.
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
// Raises EConvertError "Invalid argument to time encode" for an impossible time.
TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond);
// Both, without raising: false for an impossible date or time.
bool TryEncodeDateTime(const TSystemTime& AFields, TDateTime& AValue);

// The calendar fields of a value, the time taken to the nearest millisecond.
TSystemTime DecodeDateTime(TDateTime AValue);

TDateTime SystemTimeToDateTime(const TSystemTime& ATime);
// The local time now.
TDateTime Now();
