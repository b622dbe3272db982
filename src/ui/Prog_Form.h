// TProgForm: the small progress window of an update run (caption, status line, bar
// with range 0..100 unless set otherwise, step 1). The run controller shows it while
// it waits for the client, the engines while they update. It keeps the bar's state
// and draws through a view of the installed user interaction. Owned by the code that
// creates it; GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/UserInteraction.h"

class TProgForm {
 public:
  // Hidden, with the design caption and status text.
  TProgForm();
  ~TProgForm();
  TProgForm(const TProgForm&) = delete;
  TProgForm& operator=(const TProgForm&) = delete;

  void SetCaption(const std::string& ACaption);
  const std::string& Caption() const { return FCaption; }
  // The text of the status line.
  void SetStatusText(const std::string& AText);
  const std::string& StatusText() const { return FStatusText; }
  void Show();
  void Repaint();

  int Max() const { return FMax; }
  void SetMax(int AMax);
  int Position() const { return FPosition; }
  // Advances the bar by one step; past the maximum it starts again at 0.
  void StepIt();
  // Advances the bar, shows the text, then lets the application process all pending
  // events.
  void SetStatus(const std::string& AText);

 private:
  std::unique_ptr<IProgressView> FView;
  std::string FCaption;
  std::string FStatusText;
  int FMax = 100;
  int FPosition = 0;
};

// Whether the engines show their progress window; the start-up sets it.
extern bool ShowUpdateProgress;
// The progress window that the engines of the current run share, or nullptr. The
// engine that creates it destroys it and clears this reference.
extern TProgForm* ProgForm;
