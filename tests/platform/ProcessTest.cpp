#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"
#include "platform/ActivationChannel.h"
#include "platform/EventLoop.h"
#include "platform/NamedMutex.h"
#include "platform/SessionEnd.h"
#include "platform/SysExceptions.h"

namespace {

// Every test gets its own runtime folder, so that locks of other runs do not meet.
class ProcessTest : public ::testing::Test {
 protected:
  TTempDir FRuntime;
  TEnvGuard FXdg{"XDG_RUNTIME_DIR", FRuntime.Path()};
  void SetUp() override { chmod(FRuntime.Path().c_str(), 0700); }
};

TEST_F(ProcessTest, MutexIsHeldUntilItsHolderIsKilled) {
  const std::string Name = "Orvel Soft Mutex: ClientUpdater_A\\B";
  EXPECT_FALSE(TNamedMutex::IsHeld(Name));
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  pid_t Child = fork();
  if (Child == 0) {
    bool Existed = false;
    auto Held = TNamedMutex::Create(Name, Existed);
    char Byte = Held ? 1 : 0;
    if (write(Ready[1], &Byte, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char Byte = 0;
  ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
  ASSERT_EQ(Byte, 1);
  EXPECT_TRUE(TNamedMutex::IsHeld(Name));
  bool Existed = false;
  EXPECT_EQ(TNamedMutex::Create(Name, Existed), nullptr);
  EXPECT_TRUE(Existed);
  kill(Child, SIGKILL);
  waitpid(Child, nullptr, 0);
  EXPECT_FALSE(TNamedMutex::IsHeld(Name));
  auto Mine = TNamedMutex::Create(Name, Existed);
  EXPECT_NE(Mine, nullptr);
  EXPECT_FALSE(Existed);
  // Held by this process: another probe still sees it held.
  EXPECT_TRUE(TNamedMutex::IsHeld(Name));
  Mine.reset();
  EXPECT_FALSE(TNamedMutex::IsHeld(Name));
  close(Ready[0]);
  close(Ready[1]);
}

TEST_F(ProcessTest, LockFileNamesAreEscapedIntoTheRuntimeFolder) {
  EXPECT_EQ(TNamedMutex::LockFilePath("Orvel Soft Mutex: updater"),
            FRuntime.Path() + "/Orvel%20Soft%20Mutex%3A%20updater.lock");
  EXPECT_EQ(TNamedMutex::LockFilePath("../x/y"), FRuntime.Path() + "/..%2Fx%2Fy.lock");
}

TEST(EventLoop, PostedProceduresRunInOrderOnTheLoopThread) {
  TEventLoop Loop;
  std::vector<int> Seen;
  std::thread::id LoopThread = std::this_thread::get_id(), RanOn;
  std::thread Poster([&] {
    for (int I = 0; I < 100; ++I) Loop.Post([&, I] {
      Seen.push_back(I);
      RanOn = std::this_thread::get_id();
    });
  });
  Poster.join();
  EXPECT_TRUE(Loop.ProcessEvents(1000));
  ASSERT_EQ(Seen.size(), 100u);
  for (int I = 0; I < 100; ++I) EXPECT_EQ(Seen[I], I);
  EXPECT_EQ(RanOn, LoopThread);
  EXPECT_FALSE(Loop.ProcessEvents(0));
}

TEST(EventLoop, AProcedureThatRaisesLeavesTheLaterOnesQueued) {
  TEventLoop Loop;
  std::vector<int> Seen;
  Loop.Post([&] { Seen.push_back(1); });
  Loop.Post([] { throw std::runtime_error("step failed"); });
  Loop.Post([&] { Seen.push_back(3); });
  EXPECT_THROW(Loop.ProcessEvents(0), std::runtime_error);
  EXPECT_EQ(Seen, std::vector<int>{1});
  // The loop is woken for what is left: no new event is needed.
  EXPECT_TRUE(Loop.ProcessEvents(5000));
  EXPECT_EQ(Seen, (std::vector<int>{1, 3}));
}

TEST_F(ProcessTest, ActivationMessageReachesTheListener) {
  TEventLoop Loop;
  int Activations = 0;
  EXPECT_FALSE(TActivationChannel::Send("Orvel Soft Mutex: ClientUpdater_"));
  {
    TActivationChannel Channel("Orvel Soft Mutex: ClientUpdater_", Loop, [&] { ++Activations; });
    EXPECT_TRUE(TActivationChannel::Send("Orvel Soft Mutex: ClientUpdater_"));
    EXPECT_FALSE(TActivationChannel::Send("Orvel Soft Mutex: ClientUpdater_other"));
    Loop.ProcessEvents(1000);
    EXPECT_EQ(Activations, 1);
  }
  EXPECT_FALSE(TActivationChannel::Send("Orvel Soft Mutex: ClientUpdater_"));
}

// An instance that listens under the name keeps its channel when a second one
// tries to take the name, and when an earlier one ends; a socket left by an ended
// instance is taken over.
TEST_F(ProcessTest, AChannelLeavesTheSocketOfARunningInstanceAlone) {
  const std::string Name = "Orvel Soft Mutex: ClientUpdater_A";
  TEventLoop Loop;
  int Running = 0;
  {
    TActivationChannel Client(Name, Loop, [&] { ++Running; });
    try {
      TActivationChannel Rival(Name, Loop, [] {});
      ADD_FAILURE() << "a second channel took the name";
    } catch (const EOSError& E) {
      EXPECT_EQ(E.ErrorCode(), EADDRINUSE);
    }
    ASSERT_TRUE(TActivationChannel::Send(Name));
    Loop.ProcessEvents(1000);
    EXPECT_EQ(Running, 1);
  }
  // A socket file that nobody listens on any more.
  int Stale = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  {
    TActivationChannel Probe(Name, Loop, [] {});
    std::string Path;
    for (const auto& Entry : std::filesystem::directory_iterator(FRuntime.Path()))
      if (Entry.path().extension() == ".sock") Path = Entry.path().string();
    ASSERT_FALSE(Path.empty());
    std::strncpy(Addr.sun_path, Path.c_str(), sizeof Addr.sun_path - 1);
  }
  ASSERT_EQ(bind(Stale, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr), 0);
  close(Stale);
  int Taken = 0;
  auto Updater = std::make_unique<TActivationChannel>(Name, Loop, [&] { ++Taken; });
  ASSERT_TRUE(TActivationChannel::Send(Name));
  Loop.ProcessEvents(1000);
  EXPECT_EQ(Taken, 1);
  // A later instance that made the name its own keeps it when the earlier one ends.
  std::filesystem::remove(Addr.sun_path);
  int Later = 0;
  TActivationChannel Client(Name, Loop, [&] { ++Later; });
  Updater.reset();
  ASSERT_TRUE(TActivationChannel::Send(Name));
  Loop.ProcessEvents(1000);
  EXPECT_EQ(Later, 1);
}

TEST(SessionEnd, TerminationSignalBecomesAnEventOfTheLoop) {
  // In a child process: the signal mask of the test program stays as it was.
  pid_t Child = fork();
  if (Child == 0) {
    TEventLoop Loop;
    int Calls = 0;
    TSessionEndWatch Watch(Loop, [&] { ++Calls; });
    kill(getpid(), SIGTERM);
    Loop.ProcessEvents(2000);
    _exit(Calls == 1 ? 0 : 1);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

// A watch that has ended is gone from the loop, and the signals are no longer
// blocked once the last watch has ended.
TEST(SessionEnd, AnEndedWatchLeavesTheLoopAndTheSignalMask) {
  pid_t Child = fork();
  if (Child == 0) {
    TEventLoop Loop;
    int Ended = 0, Current = 0;
    std::make_unique<TSessionEndWatch>(Loop, [&] { ++Ended; }).reset();
    sigset_t Mask;
    {
      TSessionEndWatch Watch(Loop, [&] { ++Current; });
      kill(getpid(), SIGHUP);
      Loop.ProcessEvents(2000);
    }
    pthread_sigmask(SIG_BLOCK, nullptr, &Mask);
    bool Unblocked = sigismember(&Mask, SIGTERM) == 0 && sigismember(&Mask, SIGHUP) == 0;
    _exit(Ended == 0 && Current == 1 && Unblocked ? 0 : 1);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

}  // namespace
