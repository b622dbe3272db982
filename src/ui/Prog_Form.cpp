/*
 * Keeps the caption, status text and bar position of a progress window and passes each change on
 * to a view, which draws it. The view comes from the user interaction installed at construction,
 * so installing another later leaves an existing window as it is.
 */
#include "Prog_Form.h"

#include "ui/Application.h"

bool ShowUpdateProgress = false;
TProgForm* ProgForm = nullptr;

TProgForm::TProgForm()
    : FView(UserInteraction().CreateProgressView()),
      FCaption("Подготовка к запуску NERIM2"),
      FStatusText("Очищение кешированных данных...") {
  FView->SetCaption(FCaption);
  FView->SetStatusText(FStatusText);
}

TProgForm::~TProgForm() = default;

void TProgForm::SetCaption(const std::string& ACaption) {
  FCaption = ACaption;
  FView->SetCaption(ACaption);
}

void TProgForm::SetStatusText(const std::string& AText) {
  FStatusText = AText;
  FView->SetStatusText(AText);
}

void TProgForm::Show() {
  FView->SetProgress(FPosition, FMax);
  FView->Show();
}

void TProgForm::Repaint() { FView->Repaint(); }

void TProgForm::SetMax(int AMax) {
  FMax = AMax;
  if (FPosition > FMax) FPosition = FMax;
  FView->SetProgress(FPosition, FMax);
}

void TProgForm::StepIt() {
  // With a maximum of 100, 99 steps to 100 and 100 to 0.
  FPosition = FPosition + 1 > FMax ? 0 : FPosition + 1;
  FView->SetProgress(FPosition, FMax);
}

void TProgForm::SetStatus(const std::string& AText) {
  StepIt();
  SetStatusText(AText);
  Application().ProcessMessages();
}
