// The status window of a background server job: a caption, an info text, a progress
// bar that shows a position or an endless animation, and the buttons "Отмена" and
// "Скрыть". Reached only through IStatusForm; the form is owned by whoever holds the
// last reference. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/DialogTypes.h"

// The flags of a new status window.
enum : int { sfCancelButton = 1, sfHideButton = 2 };

class IStatusForm {
 public:
  virtual ~IStatusForm() = default;
  virtual std::string GetCaption() = 0;
  virtual void SetCaption(const std::string& AValue) = 0;
  virtual std::string GetInfo() = 0;
  virtual void SetInfo(const std::string& AValue) = 0;
  // True when the bar shows a position, false for the endless animation.
  virtual bool GetProgressMode() = 0;
  virtual void SetProgressMode(bool AValue) = 0;
  virtual int GetMax() = 0;
  virtual void SetMax(int AValue) = 0;
  virtual int GetPosition() = 0;
  virtual void SetPosition(int AValue) = 0;
  // Shows the window modally; gives 1 ("Скрыть"), 2 ("Отмена", Esc, close box, or
  // the application's end) or 8 (closed by Close).
  virtual int ShowModal() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // In a modal state ends it with the result 8; otherwise closes the window.
  virtual void Close() = 0;
  // Blocks the program's other windows without a nested message loop.
  virtual void setModal() = 0;
  // Ends that state, then Close.
  virtual void unsetModal() = 0;
};
using IStatusFormPtr = std::shared_ptr<IStatusForm>;

// The state every form keeps: the texts, the bar, visibility and the modal states.
// ShowModal waits in RunModal, which by default handles the application's events
// until Close has set a modal result.
class TStatusFormBase : public IStatusForm {
 public:
  explicit TStatusFormBase(int AFlags) : FFlags(AFlags) {}

  std::string GetCaption() override { return FCaption; }
  void SetCaption(const std::string& AValue) override { FCaption = AValue; }
  std::string GetInfo() override { return FInfo; }
  void SetInfo(const std::string& AValue) override { FInfo = AValue; }
  bool GetProgressMode() override { return FProgressMode; }
  void SetProgressMode(bool AValue) override { FProgressMode = AValue; }
  int GetMax() override { return FMax; }
  void SetMax(int AValue) override { FMax = AValue; }
  int GetPosition() override { return FPosition; }
  void SetPosition(int AValue) override { FPosition = AValue; }
  int ShowModal() override;
  void Show() override { FVisible = true; }
  void Hide() override { FVisible = false; }
  void Close() override;
  void setModal() override;
  void unsetModal() override;

  bool Visible() const { return FVisible; }
  bool HasCancelButton() const { return (FFlags & sfCancelButton) != 0; }
  bool HasHideButton() const { return (FFlags & sfHideButton) != 0; }

 protected:
  bool InModalState() const { return FShownModal || FOwnModal; }
  // Waits for the end of ShowModal and gives the modal result.
  virtual int RunModal();

  int FModalResult = mrNone;

 private:
  int FFlags;
  std::string FCaption = "Выполнение...";
  std::string FInfo;
  bool FProgressMode = false;
  int FMax = 100;
  int FPosition = 0;
  bool FVisible = false;
  bool FShownModal = false;
  bool FOwnModal = false;
};
