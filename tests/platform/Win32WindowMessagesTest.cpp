// The messages that the system and other programs send to the updater's hidden
// windows (Wine in CI): the end of the session, whatever its parameter says, with
// the process asked to be shut down first; the activation message, also as a
// broadcast to the top-level windows; a mutex name that the system refuses.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

#include "platform/ActivationChannel.h"
#include "platform/EventLoop.h"
#include "platform/NamedMutex.h"
#include "platform/SessionEnd.h"
#include "platform/WideText.h"

namespace {

std::string UniqueName(const std::string& APrefix) { return APrefix + std::to_string(std::random_device()()); }

HWND SessionWindow() { return FindWindowExW(nullptr, nullptr, L"UpdaterSessionEndWindow", nullptr); }

class Win32SessionEnd : public ::testing::TestWithParam<WPARAM> {};

TEST_P(Win32SessionEnd, TheEndOfTheSessionCallsTheHandlerWhateverItsParameterSays) {
  TEventLoop Loop;
  int Calls = 0;
  TSessionEndWatch Watch(Loop, [&] { ++Calls; });
  DWORD Level = 0;
  DWORD Flags = 0;
  ASSERT_TRUE(GetProcessShutdownParameters(&Level, &Flags));
  EXPECT_EQ(Level, 0x3FFu);
  EXPECT_EQ(Flags, static_cast<DWORD>(SHUTDOWN_NORETRY));
  HWND Window = SessionWindow();
  if (!Window) Window = FindWindowExW(HWND_MESSAGE, nullptr, L"UpdaterSessionEndWindow", nullptr);
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(SendMessageW(Window, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_TRUE(SessionEndSignalPending());
  EXPECT_EQ(SendMessageW(Window, WM_ENDSESSION, GetParam(), 0), 0);
  EXPECT_EQ(Calls, 1);
}

INSTANTIATE_TEST_SUITE_P(EndedAndCalledOff, Win32SessionEnd, ::testing::Values(WPARAM{TRUE}, WPARAM{FALSE}));

TEST(Win32Activation, ABroadcastOfTheMessageReachesTheListener) {
  std::string Name = UniqueName("UpdaterTestBroadcast");
  std::wstring Wide = Utf8ToWide(Name);
  TEventLoop Loop;
  int Activated = 0;
  TActivationChannel Channel(Name, Loop, [&] { ++Activated; });
  // Without a display (Wine without one) no top-level window can be made, and the
  // listener is a message-only window, which no broadcast reaches.
  HWND Listener = FindWindowExW(nullptr, nullptr, L"UpdaterActivationWindow", Wide.c_str());
  if (!Listener || GetAncestor(Listener, GA_PARENT) != GetDesktopWindow())
    GTEST_SKIP() << "no desktop for a broadcast to reach";
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(Wide.c_str()), 0, 0));
  for (int Pass = 0; Pass < 50 && Activated == 0; ++Pass) Loop.ProcessEvents(100);
  EXPECT_EQ(Activated, 1);
}

TEST(Win32NamedMutex, ANameTheSystemRefusesCountsAsHeldWithoutAnError) {
  std::string Name = UniqueName("UpdaterTestTaken");
  // An event of the same name: the system refuses a mutex under it.
  HANDLE Event = CreateEventW(nullptr, FALSE, FALSE, Utf8ToWide(Name).c_str());
  ASSERT_NE(Event, nullptr);
  bool Existed = true;
  EXPECT_FALSE(TNamedMutex::Create(Name, Existed));
  EXPECT_FALSE(Existed);
  CloseHandle(Event);
}

}  // namespace
