/*
 * Support for the end-to-end tests: it lays out a home folder with a client and a reference
 * folder, runs the updater there through shell commands, and reads back what the run left behind.
 * UpdaterEnvironment gives both the waiting and the background runs the same folders, so logs,
 * registry and runtime files stay below the home folder. A background run goes from StartUpdater
 * to WaitUpdater by its process id. The free functions judge results from log lines, process state
 * and folder snapshots.
 */
#include "E2ETestSupport.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

bool HasSuffix(const std::string& AName, const std::vector<std::string>& ASuffixes) {
  for (const std::string& Suffix : ASuffixes)
    if (AName.size() >= Suffix.size() &&
        AName.compare(AName.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
      return true;
  return false;
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> Result;
  std::istringstream Stream(AText);
  std::string Line;
  while (std::getline(Stream, Line)) Result.push_back(Line);
  return Result;
}

// The text of the log line field "NAME=value" (values hold no blanks).
std::string LogField(const std::string& ALine, const std::string& AName) {
  // The leading blank keeps "file" from matching inside a longer name such as "ref_file". The 2
  // added below skips that blank and the "=". For the last field on a line no blank follows, and
  // substr then takes the rest.
  size_t Start = ALine.find(" " + AName + "=");
  if (Start == std::string::npos) return {};
  Start += AName.size() + 2;
  return ALine.substr(Start, ALine.find(' ', Start) - Start);
}

}  // namespace

// Other lines may stand between the expected ones, but each expected line must match whole: a, x,
// b satisfies {a, b}, while b, a does not. An empty expectation is met at once.
bool InOrder(const std::vector<std::string>& ALines, const std::vector<std::string>& AExpected) {
  size_t Next = 0;
  for (const std::string& Line : ALines)
    if (Next < AExpected.size() && Line == AExpected[Next]) ++Next;
  return Next == AExpected.size();
}

bool IsRunning(const std::string& APid) {
  std::string Stat;
  if (RunCommand("cat /proc/" + APid + "/stat 2>/dev/null", &Stat) != 0 || Stat.empty())
    return false;
  // The program name stands in parentheses and may itself hold blanks or parentheses, so the state
  // letter is found from the last one. A zombie (Z) has ended and only waits to be reaped, so it
  // does not count as running.
  size_t Paren = Stat.rfind(')');
  return Paren != std::string::npos && Stat.compare(Paren + 2, 1, "Z") != 0;
}

// Two equal snapshots mean the same names, types, sizes, link targets, file times and contents.
// Both listings are sorted, since find promises no order. AExcluded holds name endings, so ".~new"
// leaves out every entry that ends so.
std::string TreeSnapshot(const std::string& AFolder, const std::vector<std::string>& AExcluded) {
  std::string Entries, Sums;
  // A folder's time changes with its entries even when they are put back: left out.
  RunCommand("cd '" + AFolder +
                 "' && find . -mindepth 1 \\( -type d -printf '%p d\\n' \\) -o -printf '%p %y %s "
                 "%l %T@\\n' | sort",
             &Entries);
  RunCommand("cd '" + AFolder + "' && find . -type f -exec md5sum {} + | sort -k 2", &Sums);
  // The updater's own folder (the lock of the client folder) is there after any run.
  auto IsKept = [&](const std::string& AName) {
    return !HasSuffix(AName, AExcluded) && !AName.starts_with("./.~updater");
  };
  std::string Kept;
  for (const std::string& Line : Lines(Entries))
    if (IsKept(Line.substr(0, Line.find(' ')))) Kept += Line + "\n";
  for (const std::string& Line : Lines(Sums))  // "<md5>  <name>"
    if (IsKept(Line.substr(Line.find("  ") + 2))) Kept += Line + "\n";
  return Kept;
}

std::vector<std::string> ServerLogLines(const std::string& ALogFile,
                                        const std::vector<std::string>& ATexts) {
  std::vector<std::string> Found;
  for (const std::string& Line : Lines(ReadFile(ALogFile))) {
    bool All = true;
    for (const std::string& Text : ATexts) All = All && Line.find(Text) != std::string::npos;
    if (All) Found.push_back(Line);
  }
  return Found;
}

std::vector<std::string> GetFileOffsets(const std::string& ALogFile, const std::string& AFileName) {
  std::vector<std::string> Offsets;
  // The blank after get_file ends the action name, so longer names that begin the same way are not
  // taken.
  for (const std::string& Line : ServerLogLines(ALogFile, {"action=CLIENTUPDATE.get_file "}))
    if (LogField(Line, "file") == AFileName) Offsets.push_back(LogField(Line, "offset"));
  return Offsets;
}

E2ETest::E2ETest() {
  chmod(FHome.Path().c_str(), 0700);
  std::filesystem::create_directories(Client(""));
  std::filesystem::copy_file(UPDATER_EXE, Client("updater.exe"));
}

// AHttpLines goes last and so lands in the [HTTP] section, unless it opens a section of its own.
void E2ETest::WriteSettings(int APort, const std::string& AHttpLines) {
  WriteFile(Client("Nerim2Clnt.ini"),
            "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:" +
                std::to_string(APort) + "/\r\n" + AHttpLines);
}

namespace {
// "cd <home> && XDG_...=..." for an updater run with its run log, registry and
// runtime folder below the home folder.
std::string UpdaterEnvironment(const TTempDir& AHome) {
  std::filesystem::create_directories(AHome / "run");
  // The XDG rules ask for a runtime folder that only its owner can enter.
  chmod((AHome / "run").c_str(), 0700);
  // Without a display unless a test gives one: windows would wait for a user.
  return "cd " + AHome.Path() + " && unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM && XDG_DATA_HOME=" + AHome / "data" + " XDG_CONFIG_HOME=" + AHome / "config" +
         " XDG_RUNTIME_DIR=" + AHome / "run";
}
}  // namespace

// APrefix stands directly before the program path, so it must be empty or end with a blank;
// RunUpdater adds that blank itself.
std::string E2ETest::UpdaterCommand(const std::string& AArgs, const std::string& APrefix) {
  return UpdaterEnvironment(FHome) + " " + APrefix + Client("updater.exe ") + AArgs + " 2>&1";
}

int E2ETest::RunUpdater(const std::string& AArgs, std::string& AOut, const std::string& AEnvironment) {
  return RunCommand(UpdaterCommand(AArgs, AEnvironment.empty() ? "" : AEnvironment + " "), &AOut);
}

int E2ETest::RunUpdaterMeasured(const std::string& AArgs, int ALimitSeconds, std::string& AOut,
                                long& APeakKb) {
  const std::string Measure = Home("time.txt");
  int Code = RunCommand(UpdaterCommand(AArgs, "timeout -s KILL " + std::to_string(ALimitSeconds) +
                                                  " /usr/bin/time -f %M -o " + Measure + " "),
                        &AOut);
  // Stays -1 when the measuring left no number. Only lines made wholly of digits are read, and the
  // last one wins; %M is the peak resident size in kilobytes.
  APeakKb = -1;
  // The number is the last line; a run that was killed leaves a note before it.
  std::string Text;
  RunCommand("cat " + Measure + " 2>/dev/null", &Text);
  for (const std::string& Line : Lines(Text))
    if (!Line.empty() && Line.find_first_not_of("0123456789") == std::string::npos)
      APeakKb = std::stol(Line);
  return Code;
}

pid_t E2ETest::StartUpdater(const std::string& AArgs, const std::string& AEnvironment) {
  std::string Environment = UpdaterEnvironment(FHome);
  // With exec, the shell gives way to env and env to the updater, so the forked process id is the
  // updater's own. Tests can read its /proc entry, and WaitUpdater's kill reaches it, not a shell
  // around it.
  std::string Command = Environment + " exec env " + AEnvironment + " " + Client("updater.exe ") + AArgs + " >" +
                        Home("updater.out") + " 2>&1";
  pid_t Pid = fork();
  if (Pid == 0) {
    execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return Pid;
}

// Polls for about 30 s (300 times 100 ms), then kills the run and reaps it. A run ended by a
// signal gives -1 too, so -1 never stands for an exit code.
int E2ETest::WaitUpdater(pid_t APid) {
  int Status = 0;
  for (int I = 0; I < 300; ++I) {
    if (waitpid(APid, &Status, WNOHANG) == APid) return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(APid, SIGKILL);
  waitpid(APid, &Status, 0);
  return -1;
}

bool E2ETest::LogHasLine(const std::string& APrefix, const std::string& ABeginning) {
  if (!std::filesystem::exists(LogPath(APrefix))) return false;
  for (const std::string& Line : Log(APrefix))
    if (Line.rfind(ABeginning, 0) == 0) return true;
  return false;
}

std::string E2ETest::LogPath(const std::string& APrefix) const {
  std::string Name = APrefix.empty() ? "NerimBoot.log" : "NerimBoot_" + APrefix + ".log";
  return Home("data/ClientUpdater/ClientLog/" + Name);
}

std::string E2ETest::LogText(const std::string& APrefix) { return ReadFile(LogPath(APrefix)); }

std::vector<std::string> E2ETest::Log(const std::string& APrefix) {
  return LogLines(LogText(APrefix));
}

void E2ETest::CopySampleClient(const std::string& AFolder) {
  // The -p keeps the file times. A failed ASSERT leaves only this function, so callers wrap the
  // call in ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_EQ(RunCommand("cp -p " SAMPLES_DIR "/client/MainController.exe " SERVINTF_DLL " '" + AFolder + "/'"), 0);
}

void E2ETest::CopySamples() {
  // The reference folder must not exist yet, or cp -r would put the samples one level deeper
  // inside it. The client folder already exists, hence the "/." that copies only its contents.
  ASSERT_EQ(RunCommand("cp -r " SAMPLES_DIR "/reference " + Home("reference") + " && cp -r " SAMPLES_DIR
                       "/client/. " + Client("") + " && cp -p " SERVINTF_DLL " " + Home("reference/") + " && cp -p " SERVINTF_DLL " " +
                       Client("")),
            0);
}

void E2ETest::Reference(const std::string& AName, const std::string& AContent) {
  const std::string Path = Home("reference/" + AName);
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  WriteFile(Path, AContent);
}

std::string E2ETest::StartStandInClient(int ASeconds) {
  std::string Pid;
  // The output of sleep is sent away so that it does not hold the command's output open: the call
  // can return with the id from echo while sleep still runs.
  RunCommand("sleep " + std::to_string(ASeconds) + " >/dev/null 2>&1 & echo $!", &Pid);
  return Pid.substr(0, Pid.find('\n'));
}

// Waits about 5 s (50 times 100 ms) for the file to appear; an empty text means that no client
// start was seen.
std::string E2ETest::WaitForClientStart() {
  struct stat St {};
  for (int I = 0; I < 50; ++I) {
    if (stat(Client("client-started.txt").c_str(), &St) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the line may still be written
      return ReadFile(Client("client-started.txt"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}
