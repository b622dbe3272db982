// A fixture for driving the update engines in-process: a client folder (the engines'
// program folder), a share folder, a run log and registry hives of their own in a
// temporary folder, the updater parameters loaded from that registry, and the
// scripted user interaction. Helpers write files with exact last-write times, list a
// folder tree, read back the run log without time stamps, and stand in for programs
// that the updater starts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "TestSupportOS.h"
#include "app/CommandLine.h"
#include "common/ClientNames.h"
#include "common/RunLog.h"
#include "platform/Charset.h"
#include "platform/Registry.h"
#include "settings/ClientIniParams.h"
#include "settings/Updater_Params.h"
#include "ui/Prog_Form.h"
#include "ui/ScriptedInteraction.h"
#include "update/UpdateEngine.h"

// Writes a program that records its arguments, one per line, in AOutput: a shell
// script on POSIX; on Windows a copy of the built recorder, told where to write by
// an environment variable named after the copy.
inline void WriteRecorder(const std::string& APath, const std::string& AOutput) {
#ifdef _WIN32
  std::filesystem::copy_file(ARGS_RECORDER, Utf8Path(APath), std::filesystem::copy_options::overwrite_existing);
  std::string Name = std::filesystem::path(Utf8Path(APath)).stem().string();
  for (char& C : Name) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  SetEnv("UPDATER_RECORD_" + Name, AOutput);
#else
  WriteFile(APath, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + AOutput + ".tmp'\nmv '" +
                       AOutput + ".tmp' '" + AOutput + "'\n");
  std::filesystem::permissions(APath, std::filesystem::perms::owner_all);
#endif
}

// The lines that a recorder wrote, waiting up to ten seconds for them.
inline std::vector<std::string> RecordedLines(const std::string& AOutput) {
  for (int I = 0; I < 200 && !std::filesystem::exists(AOutput); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::string> Lines;
  if (!std::filesystem::exists(AOutput)) return Lines;
  std::string Text = ReadFile(AOutput);
  for (size_t Start = 0, End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
    Lines.push_back(Text.substr(Start, End - Start));
  return Lines;
}

class TUpdateFixture : public ::testing::Test {
 protected:
  // A moment of the past, in whole seconds since the Unix epoch.
  static constexpr int64_t BaseTime = 1700000000;

  TUpdateFixture() {
    std::filesystem::create_directories(Client);
    std::filesystem::create_directories(Share);
    std::filesystem::create_directories(Dir / "log");
    std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
    ClearSystemRegistry();
    RegistryRoot = "\\Software\\Orvel\\ClientUpdater\\3.12\\";
    LogFolder = Dir / "log/";
    TUpdaterParams::Init();
    InstallUserInteraction(Interaction);
    TUpdateEngine::SetExePathOverride(Client);
    CommandLineSwitches() = TCommandLineSwitches();
    SetMasks({"*.BPL", "servintf.dll"});
    WriteSettings("[SERVER]\r\nServerMode=HTTP\r\n");
  }
  ~TUpdateFixture() override {
    ClearSystemRegistry();
    TUpdateEngine::SetExePathOverride("");
    InstallUserInteraction(nullptr);
    FreeUpdaterParams();
    CommandLineSwitches() = TCommandLineSwitches();
    ShowUpdateProgress = false;
    LogFolder = FSavedLogFolder;
    RegistryRoot = FSavedRoot;
    ConnectionIniPath = FSavedIniPath;
    ResetConnectionSettings();
  }

  // The connection settings file of the run (Nerim2Clnt.ini in the test's folder).
  void WriteSettings(const std::string& AText) {
    // A file that a test makes fail is waited for a second at most (the Windows
    // build counts a refused access as a file in use).
    const char* Wait = "ClientFolderLockWait";
    WriteFile(Dir / "Nerim2Clnt.ini",
              AText.find(Wait) == std::string::npos ? AText + "\r\n[COMMON]\r\n" + Wait + "=1\r\n" : AText);
    ConnectionIniPath = Dir / "Nerim2Clnt.ini";
    ResetConnectionSettings();
  }

  // A resource description: the required resource CLIENT with these masks, the
  // required resource UPDATER with UPDATER.EXE, the optional INI with *.INI.
  void SetMasks(const std::vector<std::string>& AMasks) {
    std::string Items;
    for (const std::string& Mask : AMasks) Items += "<ITEM PATH=\"" + Mask + "\"/>";
    UpdaterParams().SetResData(
        "<RESOURCELIST><RESOURCE>"
        "<RESOURCE NAME=\"INI\" REQUIRED=\"0\"><ITEM><ITEM PATH=\"*.INI\"/></ITEM></RESOURCE>"
        "<RESOURCE NAME=\"UPDATER\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"UPDATER.EXE\"/></ITEM></RESOURCE>"
        "<RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>" +
        Items + "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
  }

  // Writes the file (creating its folders) with the last-write time BaseTime +
  // ASeconds and AMilliseconds.
  static void Put(const std::string& APath, const std::string& AContent, int64_t ASeconds = 0, int AMilliseconds = 0) {
    std::filesystem::create_directories(std::filesystem::path(APath).parent_path());
    WriteFile(APath, AContent);
    SetTime(APath, ASeconds, AMilliseconds);
  }
  static void SetTime(const std::string& APath, int64_t ASeconds, int AMilliseconds = 0) {
    SetLastWriteTime(APath, BaseTime + ASeconds, AMilliseconds * 1000000L);
  }
  static bool Exists(const std::string& APath) { return std::filesystem::exists(Utf8Path(APath)); }

  // Every file below the folder, as sorted relative paths with "/".
  static std::vector<std::string> Tree(const std::string& AFolder) {
    std::vector<std::string> Files;
    for (auto& Entry : std::filesystem::recursive_directory_iterator(Utf8Path(AFolder)))
      if (!Entry.is_directory()) {
        std::u8string Name = std::filesystem::relative(Entry.path(), Utf8Path(AFolder)).generic_u8string();
        Files.emplace_back(Name.begin(), Name.end());
      }
    std::sort(Files.begin(), Files.end());
    return Files;
  }

  // The lines of the run log without their time stamps.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> Lines;
    if (!Exists(LogFolder + LogFileName())) return Lines;
    std::string Text = ReadFile(LogFolder + LogFileName());
#ifdef _WIN32
    Text = CharsetToUtf8(Text, LocaleCharset());  // the log is in the ANSI code page there
#endif
    for (size_t Start = 0; Start < Text.size();) {
      size_t End = Text.find("\r\n", Start);
      if (End == std::string::npos) End = Text.size();
      std::string Line = Text.substr(Start, End - Start);
      size_t Stamp = Line.size() > 13 && Line[10] == ' ' && Line[13] == ':' ? 20 : 11;
      Lines.push_back(Line.substr(std::min(Stamp, Line.size())));
      Start = End + 2;
    }
    return Lines;
  }

  TTempDir Dir;
  const std::string Client = Dir / "client";
  const std::string Share = Dir / "share";
  const std::string Runtime = Dir.Path();
  TEnvGuard ConfigHome{"XDG_CONFIG_HOME", Dir / "config"};
  TEnvGuard MachineHive{HklmDatabaseVariable, Dir / "hklm.db"};
  TEnvGuard RuntimeDir{"XDG_RUNTIME_DIR", Dir.Path()};
  std::shared_ptr<TScriptedInteraction> Interaction = std::make_shared<TScriptedInteraction>();

 private:
  // The POSIX build gives each test registry hives of its own; the Windows registry
  // is the system's, shared by the tests of a run (which therefore take turns): each
  // test starts and ends without the program's keys.
  static void ClearSystemRegistry() {
#ifdef _WIN32
    for (TRegHive Hive : {TRegHive::CurrentUser, TRegHive::LocalMachine}) TRegistryStore(Hive).DeleteKey("Software\\Orvel");
#endif
  }

  std::string FSavedRoot = RegistryRoot;
  std::string FSavedIniPath = ConnectionIniPath;
  std::string FSavedLogFolder = LogFolder;
};
