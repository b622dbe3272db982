// updater-screenshots <folder>: renders the windows in their main states into PNG
// files of the folder, without a display (the Qt "offscreen" platform), for a look
// at their layouts and texts:
//   msgdlg-error.png, msgdlg-error-details.png   an error with details, closed and open
//   msgdlg-information.png                       a one-word information with OK
//   msgdlg-warning.png                           a warning with Yes and Cancel
//   errorlist-one.png                            the error list with one ignorable error
//   errorlist-three.png                          the error list with three errors
//   settings.png                                 the settings window, built-in description
//   wait.png                                     the progress window waiting for the client
//   progress.png                                 the progress window copying a file
//   status-marquee.png                           the status window of a job without a position
//   status-progress.png                          the status window of a job at 40 of 100
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <string>

#include "ui/UserInteraction.h"
#include "common/XMLUtils.h"
#include "settings/Updater_Params.h"
#include "ui/qt/QtMainForm.h"
#include "ui/qt/QtMsgDlg.h"
#include "ui/qt/QtNErrorDlg.h"
#include "ui/qt/QtProgForm.h"
#include "ui/qt/QtStatusForm.h"

namespace {

bool Save(QWidget& AWindow, const QDir& AFolder, const char* AName) {
  AWindow.show();
  QApplication::processEvents();
  const QString Path = AFolder.filePath(AName);
  if (!AWindow.grab().save(Path)) {
    std::fprintf(stderr, "updater-screenshots: cannot write %s\n", Path.toStdString().c_str());
    return false;
  }
  std::printf("%s\n", Path.toStdString().c_str());
  AWindow.hide();
  return true;
}

const char* const ThreeErrors =
    "<ERROR><ERROR-LIST>"
    "<E flags=\"1\"><MESSAGE><![CDATA[Документ 17 уже проведён: повторное проведение пропустить.]]></MESSAGE></E>"
    "<E flags=\"1\"><MESSAGE><![CDATA[Сумма платежа превышает лимит отдела на 12 000,00.]]></MESSAGE></E>"
    "<E><MESSAGE><![CDATA[Нет прав на изменение справочника \"Контрагенты\".]]></MESSAGE></E>"
    "</ERROR-LIST></ERROR>";

// The progress window of an update run with the status line and the bar.
bool SaveProgress(const QDir& AFolder, const char* AName, const char* AStatus, int APosition, int AMax) {
  TQtProgressView View;
  View.SetCaption("Обновление файлов программы");
  View.SetStatusText(AStatus);
  View.SetProgress(APosition, AMax);
  return Save(*View.Window(), AFolder, AName);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: updater-screenshots <folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  SetApplicationTitle("Обновление клиентской части");
  QDir Folder(QString::fromLocal8Bit(argv[1]));
  if (!Folder.mkpath(".")) return 1;
  bool Done = true;
  {
    TQtMsgDlg Error(TMsgDlgType::mtError,
                    PrepareMsgDlg({TMsgDlgType::mtError, "Не удалось подключиться к серверу приложения",
                                   "Сервер не принял соединение за 15 с: http://srv.example:8080/\r\n"
                                   "Проверьте адрес сервера в файле Nerim2Clnt.ini.",
                                   0}));
    Done = Save(Error, Folder, "msgdlg-error.png") && Done;
    Error.ToggleInfo();
    Done = Save(Error, Folder, "msgdlg-error-details.png") && Done;
  }
  {
    TQtMsgDlg Word(TMsgDlgType::mtInformation, PrepareMsgDlg({TMsgDlgType::mtInformation, "Готово", "", mbOK}));
    Done = Save(Word, Folder, "msgdlg-information.png") && Done;
  }
  {
    TQtMsgDlg Warning(TMsgDlgType::mtWarning,
                      PrepareMsgDlg({TMsgDlgType::mtWarning, "Сервер будет остановлен в 22:00. Продолжить обновление?",
                                     "", mbYes | mbCancel}));
    Done = Save(Warning, Folder, "msgdlg-warning.png") && Done;
  }
  {
    TQtNErrorDlg One(PrepareErrorDlg(TNErrorDlgData{"", "Остаток на складе станет отрицательным.", "", true, false}));
    Done = Save(One, Folder, "errorlist-one.png") && Done;
  }
  {
    TQtNErrorDlg Three(PrepareErrorDlg(TNErrorDlgData{ThreeErrors, "", "Задача: провести документы", false, true}));
    Done = Save(Three, Folder, "errorlist-three.png") && Done;
  }
  {
    TSettingsWindowState State(SettingsKindShare, "/mnt/share/ClientUpdater", "");
    State.AddComponents(LoadDocumentElement(BuildDefaultResData()).Node);
    TQtMainForm Settings(State);
    Done = Save(Settings, Folder, "settings.png") && Done;
  }
  Done = SaveProgress(Folder, "wait.png", "Ожидание завершения клиента", 30, 100) && Done;
  Done = SaveProgress(Folder, "progress.png", "Копируется файл: Reports\\Sales.frx", 57, 120) && Done;
  {
    TQtStatusForm Status(sfCancelButton | sfHideButton);
    Status.SetProgressMode(false);
    Status.SetInfo("Формирование отчёта по остаткам склада");
    Done = Save(*Status.Window(), Folder, "status-marquee.png") && Done;
  }
  {
    TQtStatusForm Status(sfCancelButton | sfHideButton);
    Status.SetProgressMode(true);
    Status.SetMax(100);
    Status.SetPosition(40);
    Status.SetInfo("Обработано документов: 40 из 100");
    Done = Save(*Status.Window(), Folder, "status-progress.png") && Done;
  }
  return Done ? 0 : 1;
}
