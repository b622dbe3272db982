/*
 * Converts between Unix time and local calendar time by way of FILETIME ticks of 100 nanoseconds,
 * using the system's active time zone.
 */
#include "SystemTime.h"

#include <windows.h>

namespace {
// 100-nanosecond intervals between 1601-01-01 (FILETIME) and 1970-01-01 (Unix).
constexpr int64_t UnixEpochInFileTime = 116444736000000000LL;

// SYSTEMTIME's day of the week is dropped.
TSystemTime FromSystemTime(const SYSTEMTIME& T) {
  return TSystemTime{T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond, T.wMilliseconds};
}
}  // namespace

TSystemTime GetLocalTimeNow() {
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  return FromSystemTime(Now);
}

TSystemTime UnixTimeToLocal(int64_t ASeconds, int64_t ANanoseconds) {
  // One second and 500000000 nanoseconds give 10000000 + 5000000 ticks on top of the epoch's
  // offset.
  int64_t Ticks = ASeconds * 10000000 + ANanoseconds / 100 + UnixEpochInFileTime;
  FILETIME Utc{static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
  SYSTEMTIME UtcTime{}, Local{};
  FileTimeToSystemTime(&Utc, &UtcTime);
  SystemTimeToTzSpecificLocalTime(nullptr, &UtcTime, &Local);
  // Set from the argument itself, so the milliseconds do not depend on the conversions: 500000000
  // gives 500.
  Local.wMilliseconds = static_cast<WORD>(ANanoseconds / 1000000);
  return FromSystemTime(Local);
}

// Works in whole seconds, leaving out ALocal's milliseconds. The failure result -1 is also the
// value of the last second before 1970 in UTC.
int64_t LocalToUnixTime(const TSystemTime& ALocal) {
  SYSTEMTIME Local{};
  Local.wYear = static_cast<WORD>(ALocal.Year);
  Local.wMonth = static_cast<WORD>(ALocal.Month);
  Local.wDay = static_cast<WORD>(ALocal.Day);
  Local.wHour = static_cast<WORD>(ALocal.Hour);
  Local.wMinute = static_cast<WORD>(ALocal.Minute);
  Local.wSecond = static_cast<WORD>(ALocal.Second);
  SYSTEMTIME Utc{};
  FILETIME File{};
  // The time zone rules of that date decide, as mktime does on POSIX.
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &Local, &Utc) || !SystemTimeToFileTime(&Utc, &File)) return -1;
  int64_t Ticks = (static_cast<int64_t>(File.dwHighDateTime) << 32) | File.dwLowDateTime;
  return (Ticks - UnixEpochInFileTime) / 10000000;
}
