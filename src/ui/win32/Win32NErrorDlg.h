// TNErrorDlg drawn in plain Win32: the title with its icon, the list of errors (an
// owner-drawn list, one row of variable height per error, with the icon of an
// error that can or cannot be ignored), the pages "Подробно" and "Ответ сервера"
// behind the details button, and "Да", "Да для всех" and "Нет" / "OK". Ctrl+C copies
// the rows and the details. Built from TNErrorDlgContent; GUI thread only.
#pragma once

#include <vector>

#include "ui/NErrorDlg.h"
#include "ui/win32/Win32Controls.h"

class TWin32NErrorDlg : public TWin32Form {
 public:
  // Control identifiers, for the forms' tests.
  enum : int {
    IdIcon = 201,
    IdTitle = 202,
    IdBevel = 203,
    IdPages = 204,
    IdRows = 205,
    IdAltMsg = 206,
    IdResponse = 207,
    IdDetails = 208,
    IdYes = 209,
    IdYesToAll = 210,
    IdCancel = 211
  };

  explicit TWin32NErrorDlg(const TNErrorDlgContent& AContent);

  // The details button: closes the details when they are open, else opens them.
  void ToggleDetails();
  bool DetailsOpen() const { return FOpen; }
  // The texts of the tabs shown (none while the details are closed).
  std::vector<std::string> TabTexts() const;
  // The page shown: IdRows, IdAltMsg or IdResponse.
  int CurrentPage() const { return FPage; }
  void CopyInfo();
  // Fits the list and runs the dialog; gives mrYes, mrYesToAll or mrCancel.
  int Execute();
  // Makes the window lower where the list needs less than it has.
  void FitList();

 protected:
  bool OnCommand(int AId, int ACode, HWND AControl) override;
  bool OnShortcut(WPARAM AKey, bool ACtrl) override;
  void OnResize(int AWidth, int AHeight) override;
  void OnMinMaxInfo(MINMAXINFO& AInfo) override;
  LRESULT WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) override;

 private:
  void CreateControls();
  void Layout();
  void LayoutButtons();
  // The rectangle of the page control (the list fills it while the details are
  // closed).
  TPixelRect PagesRect() const;
  void ShowPage(int AId);
  void CloseDetails();
  void OpenDetails();
  // Remembers the height of the state left and takes the one of the state entered.
  void SwitchHeight(bool AOpen);
  int RowHeight(int AIndex) const;
  void MeasureRows();
  void DrawRow(const DRAWITEMSTRUCT& AItem) const;

  TNErrorDlgContent FContent;
  std::vector<int> FTabPages;  // the page of each tab shown
  int FPage = IdRows;
  bool FOpen = false;
  int FHeights[2] = {0, 0};  // closed, open
};
