// The update settings window as a native window, in the designed layout (client
// area 507 x 206): the group "Тип обновления" with its three radio buttons and two
// edits, the group "Компоненты" with the check list, OK (the default button, Enter)
// and "Отмена" (Escape, the close box). What is usable and when OK may be pressed
// comes from TSettingsWindowState, which every change of a control updates and an
// idle timer checks again; what OK and Cancel do is the caller's (the handlers). The
// window is the application's main window. GUI thread only.
#pragma once

#include "ui/SettingsWindow.h"
#include "ui/win32/Win32Controls.h"

// The controls' identifiers (OK and Cancel are the dialog's IDOK and IDCANCEL).
enum : int {
  SettingsTypeGroupId = 200,
  SettingsShareId = 201,
  SettingsPathLabelId = 202,
  SettingsPathId = 203,
  SettingsRemoteId = 204,
  SettingsExPathesId = 205,
  SettingsExPathesLabelId = 206,
  SettingsExPathesEditId = 207,
  SettingsListGroupId = 210,
  SettingsListId = 211,
};

class TWin32MainForm : public TWin32Form, public ISettingsWindow {
 public:
  explicit TWin32MainForm(TSettingsWindowState AState, TSettingsWindowHandlers AHandlers = {});

  const TSettingsWindowState& State() const override { return FState; }
  void Show() override;
  void SetOkRunning(bool ARunning) override;
  void Close() override;

  // The user toggled the check mark of a component (a click on its box, Space).
  void ToggleComponent(size_t AIndex);

 protected:
  bool OnCommand(int AId, int ACode, HWND AControl) override;
  // Escape and the close box: OnCancel, then the window closes.
  void OnCancel() override;
  // aclPropertyUpdate and OkActionUpdate.
  void OnIdle() override { Refresh(); }
  void OnResize(int AWidth, int AHeight) override;
  LRESULT WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) override;

 private:
  void AddTypeGroup();
  void AddListGroup();
  void AddTooltip(int AId, const std::string& AText);
  void DrawItem(const DRAWITEMSTRUCT& AItem);
  // Enables the edits, their labels and OK as the state says.
  void Refresh();

  TSettingsWindowState FState;
  TSettingsWindowHandlers FHandlers;
  bool FOkRunning = false;
};
