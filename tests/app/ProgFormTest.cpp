/*
 * Checks the progress form without a graphical window, once through the text it prints and once
 * through its own state. A console interaction that writes to a string stream is installed for
 * each test, and the form's output goes through it.
 */
#include "ui/Prog_Form.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ui/Application.h"
#include "ui/ConsoleInteraction.h"

namespace {

class ProgFormTest : public ::testing::Test {
 protected:
  // The interaction writes to Out, so the destructor body takes it out of use before the members
  // are destroyed.
  ProgFormTest() { InstallUserInteraction(std::make_shared<TConsoleInteraction>(Out)); }
  ~ProgFormTest() override { InstallUserInteraction(nullptr); }
  std::ostringstream Out;
};

TEST_F(ProgFormTest, TheConsoleFormPrintsTheStatusLineOnceShown) {
  TProgForm Form;
  Form.SetCaption("Обновление файлов программы");
  Form.SetStatusText("not shown yet");
  Form.SetMax(2);
  Form.Show();
  // SetStatus also moves the bar one step, which turns [0/2] into [1/2].
  Form.SetStatus("Копируется файл: a.bpl");
  EXPECT_EQ(Out.str(),
            "Обновление файлов программы: [0/2] not shown yet\n"
            "Обновление файлов программы: [1/2] Копируется файл: a.bpl\n");
}

TEST_F(ProgFormTest, SetStatusStepsShowsAndLetsPendingEventsRun) {
  TProgForm Form;
  EXPECT_EQ(Form.Caption(), "Подготовка к запуску NERIM2");
  EXPECT_EQ(Form.Max(), 100);
  bool Ran = false;
  Application().Post([&] { Ran = true; });
  Form.SetStatus("x");
  EXPECT_TRUE(Ran);
  EXPECT_EQ(Form.Position(), 1);
  EXPECT_EQ(Form.StatusText(), "x");
  Form.SetMax(2);
  Form.StepIt();
  EXPECT_EQ(Form.Position(), 2);
  Form.StepIt();
  EXPECT_EQ(Form.Position(), 0);  // past the end the bar starts again
}

}  // namespace
