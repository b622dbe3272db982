/*
 * Lays out the settings window at fixed pixel positions and keeps it in step with FState. A change
 * of a control goes through its signal into FState, and Refresh then reads back from FState what
 * may be used, so the rules themselves stay out of the widgets. Signals are connected after the
 * initial values are set, and Refresh may run only once the edits, their labels and OK exist. OK
 * and Cancel do their work through the caller's FHandlers.
 */
#include "QtMainForm.h"

#include <algorithm>

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "ui/qt/QtApplication.h"

namespace {

// The left edge of both edits, and so the limit for the labels beside them: a label at x 21
// designed 65 wide may grow to 98 - 2 - 21 = 75.
constexpr int EditLeft = 98;

QLabel* Label(const char* AName, const char* AText, QWidget* AParent, int AX, int AY, int AW, QWidget* ABuddy) {
  auto* Result = new QLabel(QString::fromUtf8(AText), AParent);
  Result->setObjectName(AName);
  // The designed width is that of the original font; this one may need more, up
  // to the edit beside it.
  Result->setGeometry(AX, AY, std::max(AW, std::min(Result->sizeHint().width(), EditLeft - 2 - AX)), 13);
  Result->setBuddy(ABuddy);
  return Result;
}

}  // namespace

TQtMainForm::TQtMainForm(TSettingsWindowState AState, TSettingsWindowHandlers AHandlers, QWidget* AParent)
    : QDialog(AParent), FState(std::move(AState)), FHandlers(std::move(AHandlers)) {
  setWindowTitle("Обновление клиентской части");
  QFont Font("Sans Serif");
  // Given in pixels, like the geometry below, so that the text does not grow with the screen's DPI
  // while its places stay put.
  Font.setPixelSize(10);
  setFont(Font);
  setFixedSize(507, 206);

  auto* Type = new QGroupBox("Тип обновления", this);
  Type->setObjectName("grpType");
  Type->setGeometry(6, 6, 292, 168);
  // The three radio buttons share this parent, which is what makes Qt keep them exclusive.
  Radio("cmbShare", "Общая папка", SettingsKindShare, Type, 8, 19, 90, 14);
  FPath = Edit("edtPath", FState.Path(), Type, 35);
  FPathLabel = Label("lblPath", "Полный путь", Type, 21, 38, 65, FPath);
  Radio("cmbCORBA", "Удаленное соединение", SettingsKindRemote, Type, 8, 73, 148, 13);
  Radio("cmbExPathes", "Расширенный список", SettingsKindPathes, Type, 8, 118, 140, 13);
  FExPathes = Edit("edtExPathes", FState.ExPathes(), Type, 134);
  FExPathesLabel = Label("lblExPathes", "Список путей", Type, 20, 137, 68, FExPathes);
  // Fires on each keystroke, so OK is enabled or disabled while the user types.
  connect(FPath, &QLineEdit::textChanged, this, [this](const QString& AText) {
    FState.SetPath(AText.toStdString());
    Refresh();
  });
  connect(FExPathes, &QLineEdit::textChanged, this, [this](const QString& AText) {
    FState.SetExPathes(AText.toStdString());
    Refresh();
  });

  auto* List = new QGroupBox("Компоненты", this);
  List->setObjectName("grpList");
  List->setGeometry(302, 6, 201, 168);
  FillList(List);

  FOk = new QPushButton("OK", this);
  FOk->setObjectName("btnOK");
  FOk->setGeometry(332, 182, 78, 20);
  FOk->setDefault(true);
  FOk->setToolTip("Принять изменения");
  // OK does not close the window: it only runs OnOk, and the window stays until Close or reject.
  connect(FOk, &QPushButton::clicked, this, [this] {
    if (FHandlers.OnOk) RunGuarded(FHandlers.OnOk);
  });
  auto* Cancel = new QPushButton("Отмена", this);
  Cancel->setObjectName("btnCancel");
  Cancel->setGeometry(418, 182, 79, 20);
  // Through the virtual reject(), so the button takes the same way as Esc and runs OnCancel.
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  // The first Refresh, now that every widget it touches has been created.
  Refresh();
}

QRadioButton* TQtMainForm::Radio(const char* AName, const char* AText, int AKind, QWidget* AGroup, int AX, int AY,
                                 int AW, int AH) {
  auto* Button = new QRadioButton(QString::fromUtf8(AText), AGroup);
  Button->setObjectName(AName);
  // The given size is that of the design; 40 more in width and 4 in height leave room for another
  // font: 90 by 14 becomes 130 by 18.
  Button->setGeometry(AX, AY, AW + 40, AH + 4);
  // Set before the connection below: a toggled signal here would call Refresh while FOk and the
  // edits are still null.
  Button->setChecked(FState.Kind() == AKind);
  connect(Button, &QRadioButton::toggled, this, [this, AKind](bool AChecked) {
    // A switch emits toggled twice, for the button going off and for the one going on; only the
    // latter carries the new kind.
    if (!AChecked) return;
    FState.SetKind(AKind);
    Refresh();
  });
  return Button;
}

QLineEdit* TQtMainForm::Edit(const char* AName, const std::string& AText, QWidget* AGroup, int AY) {
  auto* Result = new QLineEdit(QString::fromStdString(AText), AGroup);
  Result->setObjectName(AName);
  Result->setGeometry(EditLeft, AY, 184, 21);
  return Result;
}

void TQtMainForm::FillList(QWidget* AGroup) {
  FList = new QListWidget(AGroup);
  FList->setObjectName("lstList");
  FList->setGeometry(7, 18, 186, 140);
  // Row N of the list is component N of FState. The itemChanged handler relies on it, so the list
  // must not be sorted or filtered.
  for (const TSettingsComponent& Component : FState.Components()) {
    auto* Item = new QListWidgetItem(QString::fromStdString(Component.Caption), FList);
    // Without ItemIsEnabled the row is grey and the user cannot change it, but its check mark
    // still shows.
    Item->setFlags(Component.Enabled ? (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable)
                                     : Qt::ItemIsUserCheckable);
    Item->setCheckState(Component.Checked ? Qt::Checked : Qt::Unchecked);
  }
  // Connected once the items are in: only the user's changes reach the state.
  connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
    const size_t Index = static_cast<size_t>(FList->row(AItem));
    // itemChanged comes for any change of an item, not only of its check mark, and ToggleComponent
    // flips the state; the comparison keeps an unrelated change from flipping it.
    if (FState.Components().at(Index).Checked != (AItem->checkState() == Qt::Checked)) FState.ToggleComponent(Index);
    Refresh();
  });
}

void TQtMainForm::Refresh() {
  FPath->setEnabled(FState.PathEnabled());
  FPathLabel->setEnabled(FState.PathEnabled());
  FExPathes->setEnabled(FState.ExPathesEnabled());
  FExPathesLabel->setEnabled(FState.ExPathesEnabled());
  // While the OK action runs the button stays disabled, whatever the state says.
  FOk->setEnabled(!FOkRunning && FState.OkEnabled());
}

void TQtMainForm::Show() {
  // show() alone does nothing for a window that is already open behind others; the next two calls
  // bring it forward.
  show();
  raise();
  activateWindow();
}

void TQtMainForm::SetOkRunning(bool ARunning) {
  FOkRunning = ARunning;
  Refresh();
}

void TQtMainForm::reject() {
  // The handler runs while the window is still open. Close() hides the window directly and so does
  // not run OnCancel.
  if (FHandlers.OnCancel) RunGuarded(FHandlers.OnCancel);
  QDialog::reject();
}
