// The small toolkit under the native Windows forms: fonts, text between UTF-8 and
// the UTF-16 of the API, child controls placed at pixel rectangles of a client
// area, a modal loop with Escape and Enter as the cancel and default keys and an
// idle hook for the enabling rules, text measuring and the clipboard. Lengths are
// the forms' designed pixels at 96 pixels per inch. A TWin32Form owns its window
// and its controls; GUI thread only (the thread that created the form).
//
// <windows.h> defines MessageBox, MB_OK, IDOK and the like as macros: a source
// includes the headers of src/ui before this one.
#pragma once

#include <windows.h>
// After <windows.h>: the class names of the standard and common controls.
#include <commctrl.h>

#include <string>

// A rectangle of a client area: left, top, width, height in pixels.
struct TPixelRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// The system's icon-title font (the font of the message and error list dialogs).
// Shared, kept for the process's life.
HFONT IconTitleFont();
// A font by face name and character height in pixels (a negative LOGFONT height),
// shared per face and height and kept for the process's life.
HFONT NamedFont(const std::wstring& AFace, int APixelHeight);
// A length of the forms' scaled pixels: n x 96 / 120.
int ScaledPixels(int ALength);

// Window text as UTF-8.
void SetWindowTextUtf8(HWND AWindow, const std::string& AText);
std::string WindowTextUtf8(HWND AWindow);
// Line breaks as an edit control shows them: CR LF, LF CR, a lone CR and a lone LF
// each become one CR LF.
std::wstring EditControlText(const std::string& AText);

// The size of a text in a font: on one line (AWrapWidth 0) or wrapped at the width.
SIZE MeasureText(HFONT AFont, const std::wstring& AText, int AWrapWidth = 0);
// The screen's size and the work area (the screen less the task bar).
SIZE ScreenSize();
RECT WorkArea();

// Whether windows can be shown at all: false without an interactive desktop (a
// service's window station) or when no window can be created (no display).
bool DesktopAvailable();

// Puts a text on the clipboard as Unicode text with the locale of its language
// (CF_LOCALE); false when the clipboard could not be opened.
bool CopyTextToClipboard(HWND AOwner, const std::string& AText, LCID ALocale);
// The clipboard's Unicode text and its CF_LOCALE (0 when none), for tests and
// tools.
std::string ClipboardText(HWND AOwner, LCID* ALocale = nullptr);

// A top-level window built from controls at pixel rectangles. Derived forms add
// their controls in their constructor and answer commands; ShowModal runs the
// modal loop until EndModal.
class TWin32Form {
 public:
  // Creates the window hidden, with the client area of the given size; AStyle and
  // AExStyle are the window styles (WS_CAPTION | WS_SYSMENU and so on).
  TWin32Form(const std::string& ACaption, DWORD AStyle, DWORD AExStyle, int AClientWidth, int AClientHeight,
             HFONT AFont);
  virtual ~TWin32Form();
  TWin32Form(const TWin32Form&) = delete;
  TWin32Form& operator=(const TWin32Form&) = delete;

  HWND Handle() const { return FHandle; }
  HFONT Font() const { return FFont; }
  // The control with the identifier (nullptr when there is none).
  HWND Control(int AId) const;

  // Creates a child control of a system class at the rectangle, in the form's font;
  // WS_CHILD and WS_VISIBLE are added to AStyle.
  HWND AddControl(const wchar_t* AClass, const std::string& AText, DWORD AStyle, const TPixelRect& ARect, int AId,
                  DWORD AExStyle = 0);
  // A push button; the default button reads Enter.
  HWND AddButton(const std::string& AText, const TPixelRect& ARect, int AId, bool ADefault = false);
  // A static text (SS_LEFT unless another alignment is given).
  HWND AddLabel(const std::string& AText, const TPixelRect& ARect, int AId = -1, DWORD AStyle = SS_LEFT);
  // A read-only multi-line edit control (a memo), with the given extra styles.
  HWND AddMemo(const std::string& AText, const TPixelRect& ARect, int AId, DWORD AStyle = 0, DWORD AExStyle = 0);

  void MoveControl(int AId, const TPixelRect& ARect);
  TPixelRect ControlRect(int AId) const;  // in the client area
  void EnableControl(int AId, bool AEnabled);
  bool ControlEnabled(int AId) const;
  void ShowControl(int AId, bool AShown);
  bool ControlShown(int AId) const;
  void SetControlText(int AId, const std::string& AText);
  std::string ControlText(int AId) const;
  bool Checked(int AId) const;
  void SetChecked(int AId, bool AChecked);
  // The button that Enter presses (one at a time); 0 for none.
  void SetDefaultButton(int AId);
  int DefaultButton() const { return FDefaultId; }

  SIZE ClientSize() const;
  int ClientWidth() const { return static_cast<int>(ClientSize().cx); }
  int ClientHeight() const { return static_cast<int>(ClientSize().cy); }
  // Resizes the window so that its client area has the size.
  void SetClientSize(int AWidth, int AHeight);
  // Puts the window in the middle of the work area (or centres it vertically only).
  void CenterOnScreen();
  void CenterVertically();
  void SetCaption(const std::string& ACaption);

  // Shows the window, runs the modal loop until EndModal and gives its result. The
  // other windows of the thread are disabled meanwhile. Escape (and the close box)
  // calls OnCancel, Enter presses the button that has the focus, else the default
  // one.
  int ShowModal();
  void EndModal(int AResult);
  bool InModalLoop() const { return FModal; }
  int ModalResult() const { return FModalResult; }
  // Runs OnIdle every AIntervalMs while the window exists (for windows that are
  // not modal; the modal loop also calls it when its queue is empty).
  void StartIdleTimer(int AIntervalMs);

  // Handles what the message loop would do with one key: Escape, Enter and the
  // form's own shortcuts (OnShortcut). True when the key was taken.
  bool PreviewKey(const MSG& AMessage);

 protected:
  // A command of a control (a button's click and so on); true when handled.
  virtual bool OnCommand(int AId, int ACode, HWND AControl);
  // Escape and the close box: ends the modal loop with CancelResult by default.
  virtual void OnCancel();
  // Called when the message queue has become empty: the enabling rules.
  virtual void OnIdle() {}
  // A key with Ctrl (or other shortcuts): true when taken.
  virtual bool OnShortcut(WPARAM /*AKey*/, bool /*ACtrl*/) { return false; }
  // The client area has a new size.
  virtual void OnResize(int /*AWidth*/, int /*AHeight*/) {}
  virtual void OnMinMaxInfo(MINMAXINFO& /*AInfo*/) {}
  // Every other message: the default handling.
  virtual LRESULT WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  // The result of Escape and the close box.
  void SetCancelResult(int AResult) { FCancelResult = AResult; }

 private:
  static LRESULT CALLBACK StaticWindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  // Gives the key to the form of the window it was sent to, if any.
  static bool PreviewFormKey(const MSG& AMessage);

  HWND FHandle = nullptr;
  HFONT FFont = nullptr;
  int FDefaultId = 0;
  int FCancelResult = 2;
  int FModalResult = 0;
  bool FModal = false;
};
