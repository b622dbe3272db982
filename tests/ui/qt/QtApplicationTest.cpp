// The Qt application object: the platform loop's queued procedures and watched
// descriptors are served wherever Qt dispatches (also inside a modal dialog), a
// failure of a queued procedure comes out of the application call that dispatched
// it, and Terminate ends Run.
#include "ui/qt/QtApplication.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/EventLoop.h"
#include "ui/MainThreadDispatch.h"

namespace {

class QtApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FApp = std::make_shared<TQtApplication>();
    InstallApplication(FApp);
  }
  void TearDown() override { InstallApplication(nullptr); }
  std::shared_ptr<TQtApplication> FApp;
};

TEST_F(QtApplicationTest, AWorkersBlockingProcedureRunsOnTheMainThreadInsideAModalDialog) {
  TApplicationDispatcher Dispatcher;
  QDialog Dialog;
  std::atomic<bool> RanOnMain{false};
  std::thread Worker([&] {
    Dispatcher.RunBlocking([&] {
      RanOnMain = Dispatcher.IsMainThread();
      Dialog.done(5);
    });
  });
  // The worker's step is what ends the dialog's own loop (or, when it never comes,
  // the timer).
  QTimer::singleShot(10000, &Dialog, [&Dialog] { Dialog.done(0); });
  EXPECT_EQ(Dialog.exec(), 5);
  Worker.join();
  EXPECT_TRUE(RanOnMain);
}

TEST_F(QtApplicationTest, AFailingQueuedProcedureComesOutOfTheCallThatDispatchedItAndTheRestStillRun) {
  int Ran = 0;
  FApp->Post([] { throw std::runtime_error("queued failure"); });
  FApp->Post([&] { ++Ran; });
  try {
    for (int I = 0; I < 10; ++I) FApp->HandleMessage(100);
    FAIL() << "the failure did not come out";
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "queued failure");
  }
  for (int I = 0; I < 10 && Ran == 0; ++I) FApp->HandleMessage(100);
  EXPECT_EQ(Ran, 1);
}

TEST_F(QtApplicationTest, AWatchedDescriptorIsServedWhileQtWaits) {
  int Fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(Fd, 0);
  int Served = 0;
  FApp->EventLoop().Watch(Fd, [&] {
    uint64_t Count;
    [[maybe_unused]] ssize_t Read = read(Fd, &Count, sizeof Count);
    ++Served;
  });
  std::thread Writer([Fd] {
    uint64_t One = 1;
    [[maybe_unused]] ssize_t Written = write(Fd, &One, sizeof One);
  });
  for (int I = 0; I < 50 && Served == 0; ++I) FApp->HandleMessage(100);
  Writer.join();
  EXPECT_EQ(Served, 1);
  FApp->EventLoop().Unwatch(Fd);
  close(Fd);
}

TEST_F(QtApplicationTest, RunEndsWithTerminateAndAtOnceWithoutAMainWindow) {
  FApp->Run();  // no main window: returns at once
  FApp->SetMainWindowShown(true);
  QTimer::singleShot(10, [this] { FApp->Terminate(); });
  FApp->Run();
  EXPECT_TRUE(FApp->Terminated());
}

}  // namespace
