// The QApplication of a Qt test program, without a display ("offscreen"), made
// before the first test and gone when the tests end: at exit it would go after the
// library's own objects, which the input devices of pressed keys and buttons still
// need then. Linked into every Qt test program, it registers itself.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApplication.reset(); }

 private:
  int FArgc = 1;
  char FName[9] = "qt_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApplication;
};

const ::testing::Environment* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace
