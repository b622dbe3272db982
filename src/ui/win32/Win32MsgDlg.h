// TMsgDlg drawn in plain Win32: the icon and the message, either "OK" and the
// details button beside them (details mode, a resizable window) or the row of
// answer buttons, and the details panel below, hidden until ">>" opens it. Ctrl+C
// copies the message and the details with the Russian locale. Built from
// TMsgDlgContent; the message boxes of the Windows forms use it too, with their own
// button group. GUI thread only.
#pragma once

#include "ui/Msg_Dlg.h"
#include "ui/win32/Win32Controls.h"

class TWin32MsgDlg : public TWin32Form {
 public:
  // Control identifiers, for the forms' tests.
  enum : int {
    IdIcon = 101,
    IdMessage = 102,
    IdOk = 103,
    IdInfoButton = 104,
    IdInfo = 105,
    IdAnswer = 110  // the answer buttons, in their order
  };

  // The dialog of the content, hidden and sized; the content's message is shown as
  // it is given (PrepareMsgDlg trims it and adds the full stop).
  TWin32MsgDlg(TMsgDlgType AType, const TMsgDlgContent& AContent);
  // The same with another caption than the application's title (a message box's).
  TWin32MsgDlg(TMsgDlgType AType, const TMsgDlgContent& AContent, const std::string& ACaption);

  // Opens or closes the details (">>" / "<<").
  void ToggleInfo();
  bool InfoShown() const { return FInfoShown; }
  // Copies the message, CR LF and the details to the clipboard (Ctrl+C).
  void CopyInfo();
  // Plays the type's sound and runs the dialog; gives the modal result.
  int Execute();

  // The layout's panels, in the client area (for the tests).
  TPixelRect TopPanel() const;
  TPixelRect ButtonPanel() const;
  TPixelRect InfoPanel() const;

 protected:
  bool OnCommand(int AId, int ACode, HWND AControl) override;
  bool OnShortcut(WPARAM AKey, bool ACtrl) override;
  void OnResize(int AWidth, int AHeight) override;
  void OnMinMaxInfo(MINMAXINFO& AInfo) override;
  LRESULT WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) override;

 private:
  bool ButtonsShown() const { return !FContent.DetailsMode && !FContent.Buttons.empty(); }
  // The width of the client area that is not the message memo.
  int NotMessageWidth() const;
  void CreateControls();
  void CreateAnswerButtons();
  // Sizes the window to the message (and the message memo within it).
  void PrepareMessage();
  void PrepareInfo();
  // Creates the message memo again with more styles (the centring and the scroll
  // bar of an edit control are fixed at its creation).
  void RecreateMessage(DWORD AStyle);
  // The client height of the panels shown.
  int WantedClientHeight() const;
  void SetHeight();
  void Layout();
  void LayoutAnswerButtons();

  TMsgDlgType FType;
  TMsgDlgContent FContent;
  int FTopHeight = 60;
  int FInfoHeight = 102;
  int FClientWidth = 429;
  int FInitWidth = 0;  // the window's width when first shown: the least width
  bool FInfoShown = false;
  bool FCentredMessage = false;  // one short line, in the middle of its panel
  int FMessageHeight = 0;        // of the memo of a centred line
};
