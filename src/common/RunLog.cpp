#include "RunLog.h"

#include <cstdio>

#include "common/ShownText.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"

std::string LogFolder;

namespace {
// A line that cannot be written is lost: the log never fails its caller, nor
// changes the error state that the caller may be about to report.
void AppendLine(const std::string& APath, const std::string& ALine) {
  int Saved = GetLastOSError();
  FileSystem().AppendToFile(APath, ALine);
  SetLastOSError(Saved);
}

// The character set of the log, like the ANSI code page it stands for, is that of
// the process's start; reading it from the locale costs more than writing a line.
const std::string& LogCharset() {
  static const std::string Charset = LocaleCharset();
  return Charset;
}
}  // namespace

void InitLogFolder() {
  std::string Folder = GetRoamingAppDataFolder();
  if (Folder.empty() || Folder.back() != PathDelim) Folder += PathDelim;
  LogFolder = Folder + AppKeyName + PathDelim + "ClientLog" + PathDelim;
  FileSystem().ForceDirectories(LogFolder);  // not reported: lines are then lost
}

std::string LogFileName() { return LogSuffix.empty() ? "NerimBoot.log" : "NerimBoot_" + LogSuffix + ".log"; }

std::string FormatLogTime(TDateTime AValue) {
  TSystemTime F = DecodeDateTime(AValue);
  char Buffer[64];
  if (F.Hour == 0 && F.Minute == 0 && F.Second == 0 && F.Millisecond == 0)
    std::snprintf(Buffer, sizeof Buffer, "%02d.%02d.%04d", F.Day, F.Month, F.Year);
  else
    std::snprintf(Buffer, sizeof Buffer, "%02d.%02d.%04d %02d:%02d:%02d", F.Day, F.Month, F.Year, F.Hour,
                  F.Minute, F.Second);
  return Buffer;
}

void WriteLog(const std::string& AText) {
  // A log line is never worth failing the caller: every error is dropped here.
  // Before InitLogFolder there is no log: a bare file name would land in the
  // current folder.
  if (LogFolder.empty()) return;
  try {
    // Names and server texts in a line must not end it or forge another one.
    std::string Line = FormatLogTime(Now()) + " " + EscapeControlChars(AText) + "\r\n";
    AppendLine(LogFolder + LogFileName(), Utf8ToCharset(Line, LogCharset()));
  } catch (...) {
  }
}

void LogException(const std::exception& AError) {
  try {
    WriteLog(std::string(ExceptionClassName(AError)) + ": " + AError.what());
  } catch (...) {  // never raises, like WriteLog
  }
}
