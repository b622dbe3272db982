/*
 * Converts between Unix time and calendar fields through the C library, under the process's time
 * zone.
 */
#include "SystemTime.h"

#include <sys/time.h>

#include <ctime>

namespace {
TSystemTime FromTm(const std::tm& T, int AMilliseconds) {
  // The C structure counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return TSystemTime{T.tm_year + 1900, T.tm_mon + 1, T.tm_mday, T.tm_hour, T.tm_min, T.tm_sec, AMilliseconds};
}
}  // namespace

TSystemTime UnixTimeToLocal(int64_t ASeconds, int64_t ANanoseconds) {
  time_t Seconds = static_cast<time_t>(ASeconds);
  std::tm T{};
  localtime_r(&Seconds, &T);
  return FromTm(T, static_cast<int>(ANanoseconds / 1000000));
}

TSystemTime GetLocalTimeNow() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  return UnixTimeToLocal(Now.tv_sec, Now.tv_nsec);
}

int64_t LocalToUnixTime(const TSystemTime& ALocal) {
  std::tm T{};
  T.tm_year = ALocal.Year - 1900;
  T.tm_mon = ALocal.Month - 1;
  T.tm_mday = ALocal.Day;
  T.tm_hour = ALocal.Hour;
  T.tm_min = ALocal.Minute;
  T.tm_sec = ALocal.Second;
  T.tm_isdst = -1;  // let the time zone rules decide
  // mktime normalizes fields out of range, so 32 January counts as 1 February; it gives -1 for a
  // time it cannot represent.
  return static_cast<int64_t>(mktime(&T));
}
