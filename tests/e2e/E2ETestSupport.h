// What the end-to-end tests share: a private home folder per test with a client
// folder that holds updater.exe, the settings file that points it at a peer server on
// loopback, the run of updater.exe as the client starts it, its run log, the
// stand-in client, snapshots of folder trees and the counting of peer server log
// lines. The fixture owns its folders; one thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "TestSupport.h"

// Whether the lines hold the expected ones in this order (others may come between).
bool InOrder(const std::vector<std::string>& ALines, const std::vector<std::string>& AExpected);

// Whether the process runs; one that has ended may linger as a zombie until its new
// parent reaps it, and counts as ended.
bool IsRunning(const std::string& APid);

// Every entry below the folder (relative name, kind, and but for folders size, link
// target and time) and the MD5 of every regular file, sorted; names that end with one of AExcluded
// are left out, and so is the updater's own folder ".~updater" (the lock that any run
// leaves). Equal snapshots: nothing was created, removed, moved or changed.
std::string TreeSnapshot(const std::string& AFolder,
                         const std::vector<std::string>& AExcluded = {});

// The lines of a peer server's log that hold every one of the texts.
std::vector<std::string> ServerLogLines(const std::string& ALogFile,
                                        const std::vector<std::string>& ATexts);

// The offsets of the get_file requests for this file_name, in the order logged.
std::vector<std::string> GetFileOffsets(const std::string& ALogFile, const std::string& AFileName);

class E2ETest : public ::testing::Test {
 protected:
  // The home folder (mode 0700) holds "client" with a copy of updater.exe.
  E2ETest();

  // A path inside the home folder, or inside the client folder.
  std::string Home(const std::string& AName) const { return FHome / AName; }
  std::string Client(const std::string& AName) const { return FHome / ("client/" + AName); }

  // Nerim2Clnt.ini in the client folder: HTTP to the peer server on the port, with
  // more lines of section "HTTP" when given ("Key=value\r\n" each).
  void WriteSettings(int APort, const std::string& AHttpLines = "");
  // Runs the client folder's updater.exe with the arguments and a home of its own
  // (run log, registry, runtime folder); its exit code and, in AOut, what it
  // printed on stdout and stderr. AEnvironment ("NAME=value ...") overrides the
  // environment of the run.
  int RunUpdater(const std::string& AArgs, std::string& AOut, const std::string& AEnvironment = "");
  // The same under /usr/bin/time, which gives the run's peak resident memory in
  // kilobytes; -1 when it could not be read. A run that goes on for more than
  // ALimitSeconds is killed (and its exit code is that of a killed process).
  int RunUpdaterMeasured(const std::string& AArgs, int ALimitSeconds, std::string& AOut,
                         long& APeakKb);
  // The same run in the background: the updater's process id (a child of the test;
  // its output goes to Home("updater.out")). WaitUpdater gives its exit code, or -1
  // when it did not end within 30 seconds (it is then killed) or was killed.
  // AEnvironment as for RunUpdater.
  pid_t StartUpdater(const std::string& AArgs, const std::string& AEnvironment = "");
  static int WaitUpdater(pid_t APid);
  // The run log (of /PREFIX:<prefix> when given): its path, the text, and its lines
  // without time stamps.
  std::string LogPath(const std::string& APrefix = "") const;
  std::string LogText(const std::string& APrefix = "");
  std::vector<std::string> Log(const std::string& APrefix = "");

  // A process standing for the running client, ending after ASeconds and not a
  // child of the test: its process id.
  static std::string StartStandInClient(int ASeconds);
  // What the stand-in MainController.exe wrote when the updater started it again;
  // empty when nothing came within five seconds.
  std::string WaitForClientStart();
  // Whether the run log (of the prefix) holds a line that begins with the text; false
  // while there is no log.
  bool LogHasLine(const std::string& APrefix, const std::string& ABeginning);

  // Copies the samples' stand-in client and the built server library (with their
  // times) into the folder, so that a side that gets them starts level with the other.
  static void CopySampleClient(const std::string& AFolder);
  // The samples' reference folder and client as Home("reference") and the client
  // folder, each with the built server library in place of the samples' stand-in.
  void CopySamples();
  // Writes a file of the reference folder Home("reference"), making its folders.
  void Reference(const std::string& AName, const std::string& AContent);

  TTempDir FHome;

 private:
  // The shell command that runs updater.exe as RunUpdater does, behind APrefix.
  std::string UpdaterCommand(const std::string& AArgs, const std::string& APrefix);
};
