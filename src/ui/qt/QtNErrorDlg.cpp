/*
 * Shows a list of errors with a question or a refusal, and keeps the details in further tabs of
 * the same widget. Closed, the tab bar is hidden and only the list is seen; open, the tabs that
 * ErrorDlgOpenTabs allows appear. CloseDetails and OpenDetails set up the pages and then call
 * SwitchHeight, which keeps a height for each of the two states in FHeights, indexed by FOpen.
 * FitList lowers the window to its rows when it is shown. The buttons end the dialog through
 * done() with mrYes, mrYesToAll or mrCancel.
 */
#include "QtNErrorDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/UserInteraction.h"

namespace {

constexpr int ButtonWidth = 90;
constexpr int TitleHeight = 44;

QPlainTextEdit* Page(const std::string& AText, const char* AName) {
  auto* Edit = new QPlainTextEdit(QString::fromStdString(AText));
  Edit->setObjectName(AName);
  Edit->setReadOnly(true);
  Edit->setFrameShape(QFrame::NoFrame);
  // Long lines are not broken; they scroll sideways.
  Edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  return Edit;
}

QPushButton* Button(const QString& AText, const char* AName, int AWidth) {
  auto* Result = new QPushButton(AText);
  Result->setObjectName(AName);
  Result->setFixedWidth(AWidth);
  return Result;
}

}  // namespace

TQtNErrorDlg::TQtNErrorDlg(const TNErrorDlgContent& AContent, QWidget* AParent)
    : QDialog(AParent), FContent(AContent) {
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setMinimumSize(400, 240);
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  // A third of the screen, but no less than the minimum: 1920 by 1080 gives 640 by 360, and 1024
  // by 600 gives 400 by 240.
  resize(std::max(400, Screen.width() / 3), std::max(240, Screen.height() / 3));
  QStyle* Style = QApplication::style();
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 0, 4, 0);

  auto* Title = new QHBoxLayout;
  auto* Icon = new QLabel;
  Icon->setObjectName("imgIcon");
  Icon->setFixedSize(40, 36);
  Icon->setAlignment(Qt::AlignCenter);
  // A question only where the errors may be ignored; otherwise there is nothing to decide and the
  // icon says error.
  Icon->setPixmap(Style->standardIcon(FContent.CanIgnore ? QStyle::SP_MessageBoxQuestion
                                                          : QStyle::SP_MessageBoxCritical)
                      .pixmap(32, 32));
  auto* TitleText = new QLabel(QString::fromStdString(FContent.Title()));
  TitleText->setObjectName("panTitleMsg");
  TitleText->setContentsMargins(12, 0, 0, 0);
  TitleText->setWordWrap(true);  // a narrow window shows the whole question on two lines
  Title->addWidget(Icon);
  Title->addWidget(TitleText, 1);
  auto* TitlePanel = new QWidget;
  TitlePanel->setFixedHeight(TitleHeight);
  TitlePanel->setLayout(Title);
  Layout->addWidget(TitlePanel);

  auto* Rows = new QListWidget;
  FRows = Rows;
  Rows->setObjectName("trvData");
  Rows->setFrameShape(QFrame::NoFrame);
  Rows->setWordWrap(true);
  Rows->setIconSize(QSize(24, 24));
  const QIcon RowIcons[2] = {Style->standardIcon(QStyle::SP_MessageBoxCritical),
                             Style->standardIcon(QStyle::SP_MessageBoxWarning)};
  // Bit 0 of Flags picks the icon: clear for critical, set for warning. The mask keeps the index
  // within the two icons whatever other bits are set. Each item is given the list as parent, which
  // adds it and makes the list its owner.
  for (const TNErrorDlgRow& Row : FContent.Rows)
    new QListWidgetItem(RowIcons[Row.Flags & 1], QString::fromStdString(Row.Text), Rows);
  FPages = new QTabWidget;
  FPages->setObjectName("pgsData");
  // The same widget as FRows, here in its role as a tab page.
  FErrorPage = Rows;
  FDetailsPage = Page(FContent.AltMsg, "edtAltMsg");
  FResponsePage = Page(FContent.Response, "edtResponse");
  FPages->addTab(FErrorPage, "Ошибка");
  FPages->addTab(FDetailsPage, "Подробно");
  FPages->addTab(FResponsePage, "Ответ сервера");
  Layout->addWidget(FPages, 1);

  auto* ButtonRow = new QHBoxLayout;
  ButtonRow->setContentsMargins(0, 6, 6, 6);
  FDetailsButton = Button("<<", "btnDetails", 59);
  connect(FDetailsButton, &QPushButton::clicked, this, [this] { ToggleDetails(); });
  ButtonRow->addWidget(FDetailsButton);
  ButtonRow->addStretch(1);
  auto* Yes = Button("Да", "btnYes", ButtonWidth);
  auto* YesToAll = Button("Да для всех", "btnYesToAll", ButtonWidth);
  auto* Cancel = Button(QString::fromStdString(FContent.CancelText()), "btnCancel", ButtonWidth);
  Yes->setVisible(FContent.ShowYes());
  YesToAll->setVisible(FContent.ShowYesToAll());
  Yes->setDefault(FContent.ShowYes());
  Cancel->setDefault(!FContent.CanIgnore);
  connect(Yes, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(YesToAll, &QPushButton::clicked, this, [this] { done(mrYesToAll); });
  connect(Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  for (QPushButton* B : {Yes, YesToAll, Cancel}) ButtonRow->addWidget(B);
  Layout->addLayout(ButtonRow);

  auto* Copy = new QShortcut(QKeySequence::Copy, this);
  connect(Copy, &QShortcut::activated, this, [this] { CopyInfo(); });
  // Puts the pages into the closed state. SwitchHeight also records the present height on the way,
  // so the two starting heights must be set after this call.
  CloseDetails();
  // 0 means that no height is remembered yet, and SwitchHeight then leaves the size alone. The
  // closed height is filled in at the first opening.
  FHeights[0] = 0;
  // The height for the first opening: 360 on a screen 1080 high.
  FHeights[1] = Screen.height() / 3;
}

void TQtNErrorDlg::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // Done here and not in the constructor, because the rows wrap at the viewport's width, which is
  // known only when the window is laid out.
  FitList();
}

void TQtNErrorDlg::FitList() {
  // Each row as high as its wrapped text (or its icon) and 6 more; the window only
  // ever gets lower here.
  const int Width = FRows->viewport()->width() - FRows->iconSize().width() - 8;
  int Rows = 0;
  for (int I = 0; I < FRows->count(); ++I) {
    // The height of 10000 is only room for the text to wrap in; the width is kept at 50 or more so
    // that a very narrow list still gives a usable measure.
    const QRect Text = FRows->fontMetrics().boundingRect(QRect(0, 0, std::max(Width, 50), 10000), Qt::TextWordWrap,
                                                         FRows->item(I)->text());
    Rows += std::max(FRows->iconSize().height(), Text.height()) + 6;
  }
  // At least three capital letters high, so a short or empty list does not collapse.
  const int Wanted = std::max(Rows + 6, 3 * fontMetrics().boundingRect('W').height());
  const int Excess = FRows->height() - Wanted;
  // Only the list's surplus is taken off. Two one-line rows with 24 pixel icons need 2 * 30 + 6 =
  // 66; with a list 200 high the surplus is 134, and a window of 360 would come to 226 but stops
  // at the minimum of 240.
  if (Excess > 0) resize(width(), std::max(minimumHeight(), height() - Excess));
}

void TQtNErrorDlg::CloseDetails() {
  FPages->tabBar()->hide();
  // With the tab bar hidden the user cannot change pages, so the list must be made the current one
  // here.
  FPages->setCurrentWidget(FErrorPage);
  FDetailsButton->setText("<<");
  SwitchHeight(false);
}

void TQtNErrorDlg::OpenDetails() {
  TNErrorDlgTabs Tabs = ErrorDlgOpenTabs(FContent);
  // The first tab, the list, is not touched and stays available beside whichever of these two has
  // something to show.
  FPages->setTabVisible(FPages->indexOf(FDetailsPage), Tabs.Details);
  FPages->setTabVisible(FPages->indexOf(FResponsePage), Tabs.Response);
  FPages->tabBar()->show();
  // Straight to the details where there are some, otherwise the list stays in front.
  FPages->setCurrentWidget(Tabs.Details ? FDetailsPage : FErrorPage);
  FDetailsButton->setText(">>");
  SwitchHeight(true);
  // The keyboard then scrolls the page at once, without a click into it.
  FPages->currentWidget()->setFocus();
}

void TQtNErrorDlg::ToggleDetails() {
  if (FOpen)
    CloseDetails();
  else
    OpenDetails();
}

bool TQtNErrorDlg::DetailsOpen() const { return FOpen; }

void TQtNErrorDlg::SwitchHeight(bool AOpen) {
  // Stored under the old state, so before FOpen changes. A height the user dragged thus comes
  // back: closed at 240, opened to 360, dragged to 500 and closed again, the window returns to
  // 240, and the next opening gives 500.
  FHeights[FOpen ? 1 : 0] = height();
  FOpen = AOpen;
  if (FHeights[AOpen ? 1 : 0] > 0) resize(width(), FHeights[AOpen ? 1 : 0]);
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centred again vertically for the new height, with the horizontal place kept: 360 high on a
  // screen of 1080 starting at 0 goes to y 360.
  move(x(), Screen.top() + (Screen.height() - height()) / 2);
}

void TQtNErrorDlg::CopyInfo() {
  // Made from FContent and not from the page in front, so the copy is the same whether the details
  // are open or closed.
  QGuiApplication::clipboard()->setText(QString::fromStdString(ErrorDlgCopyText(FContent)));
}
