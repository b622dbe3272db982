// Broken-down local time, as the operating system reports it (the SYSTEMTIME of the
// Windows API): the clock of the run log and the last-write times of files.
#pragma once

#include <cstdint>

struct TSystemTime {
  int Year = 0;
  int Month = 0;   // 1..12
  int Day = 0;     // 1..31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// The local time now, to the millisecond.
TSystemTime GetLocalTimeNow();
// A moment given as seconds and nanoseconds since the Unix epoch, in local time,
// truncated to the millisecond.
TSystemTime UnixTimeToLocal(int64_t ASeconds, int64_t ANanoseconds);
// The Unix time (seconds) of a local time; the milliseconds are dropped.
int64_t LocalToUnixTime(const TSystemTime& ALocal);
