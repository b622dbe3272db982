// The messages that the system and other programs send to the updater's hidden
// windows (Wine in CI): the end of the session, whatever its parameter says, with
// the process asked to be shut down first; a mutex name that the system refuses.
// (The broadcast of the activation message needs a desktop: the form tests.)
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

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
