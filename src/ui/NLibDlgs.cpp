/*
 * Maps dialog types and button sets to the flags of the platform's message box and interprets its
 * answer codes. The notices and questions of TDlg all pass through MsgBox, which fills in default
 * buttons, shows the box and logs it. EAbort is thrown only after that, so an aborted operation
 * still has its dialog logged.
 */
#include "NLibDlgs.h"

#include "platform/SysExceptions.h"
#include "ui/DialogLog.h"
#include "ui/UserInteraction.h"

namespace {

unsigned IconFlags(TMsgDlgType AType) {
  switch (AType) {
    case TMsgDlgType::mtWarning:
      return MB_ICONWARNING;
    case TMsgDlgType::mtError:
      return MB_ICONERROR;
    case TMsgDlgType::mtInformation:
      return MB_ICONINFORMATION;
    case TMsgDlgType::mtConfirmation:
      return MB_ICONQUESTION;
    case TMsgDlgType::mtCustom:
      break;
  }
  return 0;
}

// Tests that the whole wanted set is present, not just one of its bits.
bool Has(TMsgDlgButtons AButtons, TMsgDlgButtons AWanted) { return (AButtons & AWanted) == AWanted; }

// The standard box offers fixed groups; the largest group that the set holds wins.
unsigned ButtonFlags(TMsgDlgButtons AButtons) {
  // Larger sets come first: Yes, No and Cancel together also pass the next test, which would lose
  // Cancel.
  if (Has(AButtons, mbYes | mbNo | mbCancel)) return MB_YESNOCANCEL;
  if (Has(AButtons, mbYes | mbNo)) return MB_YESNO;
  if (Has(AButtons, mbAbort | mbRetry | mbIgnore)) return MB_ABORTRETRYIGNORE;
  if (Has(AButtons, mbRetry | mbCancel)) return MB_RETRYCANCEL;
  if (Has(AButtons, mbOK | mbCancel)) return MB_OKCANCEL;
  // Sets without a full group end here, mbClose or mbYes alone included.
  return MB_OK;
}

void Notice(const std::string& AMessage, TMsgDlgType AType, bool AAbortMode) {
  TDlg::MsgBox(AMessage, AType, mbOK);
  if (AAbortMode) throw EAbort();
}

}  // namespace

unsigned MessageBoxFlags(TMsgDlgType AType, TMsgDlgButtons AButtons) {
  return IconFlags(AType) | ButtonFlags(AButtons);
}

std::string FormatText(const std::string& APattern, std::initializer_list<std::string> AArgs) {
  std::string Result;
  auto Arg = AArgs.begin();
  for (size_t I = 0; I < APattern.size(); ++I) {
    if (APattern[I] == '%' && I + 1 < APattern.size()) {
      char Kind = APattern[I + 1];
      if (Kind == '%') {
        Result += '%';
        ++I;
        continue;
      }
      // With no argument left, "%s" is copied as it stands; surplus arguments are dropped. "%s:
      // 5%%" with "A" gives "A: 5%".
      if (Kind == 's' && Arg != AArgs.end()) {
        Result += *Arg++;
        ++I;
        continue;
      }
    }
    Result += APattern[I];
  }
  return Result;
}

int TDlg::MsgBox(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons) {
  if (AButtons == 0) AButtons = AType == TMsgDlgType::mtConfirmation ? (mbYes | mbNo) : mbOK;
  unsigned Flags = MessageBoxFlags(AType, AButtons);
  int Answer = UserInteraction().MessageBox(AMessage, ApplicationTitle(), Flags);
  // A box with just OK has nothing to choose, so its answer isn't logged.
  LogShownDialog(AType, AMessage, Answer, (Flags & MB_BUTTONGROUP) != MB_OK);
  return Answer;
}

int TDlg::YesNoCancel(const std::string& AMessage) {
  return MsgBox(AMessage, TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
}

bool TDlg::Confirm(const std::string& AMessage, bool AWithCancel) {
  int Answer = MsgBox(AMessage, TMsgDlgType::mtConfirmation, mbYes | mbNo | (AWithCancel ? mbCancel : 0u));
  if (Answer == IDYES || Answer == IDOK) return true;
  // The console interaction answers IDCANCEL when Cancel is offered, so there this throws; without
  // Cancel it answers IDNO and the result is false.
  if (Answer == IDCANCEL && AWithCancel) throw EAbort();
  return false;
}

bool TDlg::Confirm(const std::string& APattern, std::initializer_list<std::string> AArgs, bool AWithCancel) {
  return Confirm(FormatText(APattern, AArgs), AWithCancel);
}

void TDlg::Info(const std::string& AMessage, bool AAbortMode) {
  Notice(AMessage, TMsgDlgType::mtInformation, AAbortMode);
}

void TDlg::Warn(const std::string& AMessage, bool AAbortMode) { Notice(AMessage, TMsgDlgType::mtWarning, AAbortMode); }

void TDlg::Error(const std::string& AMessage, bool AAbortMode) { Notice(AMessage, TMsgDlgType::mtError, AAbortMode); }
