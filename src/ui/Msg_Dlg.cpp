#include "Msg_Dlg.h"

#include "ui/UserInteraction.h"

int TMsgDlg::ShowDlg(TMsgDlgType AType, const std::string& AMessage, const std::string& AInfo,
                     TMsgDlgButtons AButtons) {
  return UserInteraction().ShowMessageDialog({AType, AMessage, AInfo, AButtons});
}

int TMsgDlg::ShowConfirmation(const std::string& AMessage, TMsgDlgButtons AButtons) {
  return ShowDlg(TMsgDlgType::mtConfirmation, AMessage, "", AButtons);
}

int TMsgDlg::ShowInformation(const std::string& AMessage, TMsgDlgButtons AButtons) {
  return ShowDlg(TMsgDlgType::mtInformation, AMessage, "", AButtons);
}

int TMsgDlg::ShowInformation(const std::string& AMessage, const std::string& AInfo) {
  return ShowDlg(TMsgDlgType::mtInformation, AMessage, AInfo, 0);
}

int TMsgDlg::ShowWarning(const std::string& AMessage, TMsgDlgButtons AButtons) {
  return ShowDlg(TMsgDlgType::mtWarning, AMessage, "", AButtons);
}
