/*
 * Checks, against real child processes, how a process handle waits for a process to end and how a
 * detached program is started. The wait tests spawn a short sleep as a direct child, which stays a
 * zombie until the test reaps it. The detached test lets a shell script report its arguments,
 * process id and session through a file, then reads that process's open descriptors from /proc.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "TestSupport.h"

extern char** environ;

namespace {

// Argv only borrows the buffers of AArgs and ends with the null pointer that posix_spawn requires.
// The first argument is also the program's path, taken as it is without a search in PATH. The
// caller has to reap the child.
pid_t Spawn(const std::vector<std::string>& AArgs) {
  std::vector<char*> Argv;
  for (const std::string& A : AArgs) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  pid_t Child = 0;
  EXPECT_EQ(posix_spawn(&Child, Argv[0], nullptr, nullptr, Argv.data(), environ), 0);
  return Child;
}

TEST(ProcessHandle, WaitsUntilTheProcessEnds) {
  pid_t Child = Spawn({"/bin/sleep", "1"});
  auto Handle = TProcessHandle::Open(Child);
  ASSERT_NE(Handle, nullptr);
  EXPECT_EQ(Handle->Wait(100), TProcessWait::TimedOut);
  auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(Handle->Wait(5000), TProcessWait::Ended);
  // About 900 ms of the one second sleep are left after the first wait, so a limit of 1500 ms
  // shows that the exit ended this wait and not its timeout of 5000.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(1500));
  // Not reaped yet, but ended: there is nothing left to wait for.
  EXPECT_EQ(TProcessHandle::Open(Child), nullptr);
  waitpid(Child, nullptr, 0);
  EXPECT_EQ(TProcessHandle::Open(Child), nullptr);
}

TEST(ProcessHandle, NoProcessNoHandle) {
  EXPECT_EQ(TProcessHandle::Open(0), nullptr);
  EXPECT_EQ(TProcessHandle::Open(-1), nullptr);
  EXPECT_EQ(TProcessHandle::Open(999999999), nullptr);
  EXPECT_NE(TProcessHandle::Open(GetCurrentProcessId()), nullptr);
}

TEST(DetachedProcess, GetsItsArgumentsAsGivenAndOnlyTheStandardDescriptors) {
  TTempDir Dir;
  std::string Script = Dir / "record.sh";
  // Records its arguments, its process id and its session, then becomes "sleep" so
  // that its descriptors can be looked at from outside while it waits.
  WriteFile(Script, "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo $$;"
                    " cut -d' ' -f6 /proc/$$/stat; } > '" + Dir / "out.tmp" + "'\nmv '" + Dir / "out.tmp" + "' '" +
                        Dir / "out" + "'\nexec sleep 10\n");
  std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
  int Leaked = dup(1);  // without close-on-exec: must not reach the child
  ASSERT_TRUE(StartDetachedProcess(Script, {"a b", "", "/X:\"q\""}));
  close(Leaked);
  // The script renames its finished file to "out", so once that name exists the content is
  // complete. The loop gives up after 200 rounds of 50 ms, 10 seconds.
  for (int I = 0; I < 200 && !std::filesystem::exists(Dir / "out"); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::istringstream Out(ReadFile(Dir / "out"));
  std::string Line, Arguments;
  for (int I = 0; I < 3 && std::getline(Out, Line); ++I) Arguments += Line + "\n";
  EXPECT_EQ(Arguments, "[a b]\n[]\n[/X:\"q\"]\n");
  pid_t Child = 0;
  long Session = 0;
  Out >> Child >> Session;
  EXPECT_NE(Session, static_cast<long>(getsid(0)));
  std::string Proc = "/proc/" + std::to_string(Child);
  // exec keeps the process id, but until it happens the process is still the shell, which may hold
  // the script itself open as a further descriptor.
  for (int I = 0; I < 200 && std::filesystem::read_symlink(Proc + "/exe").filename() != "sleep"; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::set<int> Descriptors;
  for (auto& Entry : std::filesystem::directory_iterator(Proc + "/fd"))
    Descriptors.insert(std::stoi(Entry.path().filename().string()));
  EXPECT_EQ(Descriptors, (std::set<int>{0, 1, 2}));
  kill(Child, SIGKILL);
  waitpid(Child, nullptr, 0);
}

TEST(DetachedProcess, AMissingFileIsReported) {
  EXPECT_FALSE(StartDetachedProcess("/nonexistent/program", {}));
}

}  // namespace
