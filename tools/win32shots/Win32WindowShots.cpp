/*
 * Makes the settings, progress and status windows with fixed sample texts and positions, so a
 * picture needs no server and no running update. Each function fills its window completely before
 * returning it, and the caller then owns it.
 */
#include "ui/UserInteraction.h"
#include "ui/SettingsWindow.h"
#include "ui/StatusForm.h"

#include "Win32WindowShots.h"
#include "common/XMLUtils.h"
#include "ui/win32/Win32MainForm.h"
#include "ui/win32/Win32ProgForm.h"
#include "ui/win32/Win32StatusForm.h"

namespace {

// Holds required and optional components side by side, so that the settings window has both to
// show.
const char* const Components =
    "<RESOURCELIST><RESOURCE>"
    "<RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\"/>"
    "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Программа обновления\" REQUIRED=\"1\"/>"
    "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\"/>"
    "<RESOURCE NAME=\"REPORTS\" CAPTION=\"Отчёты\" REQUIRED=\"0\"/>"
    "</RESOURCE></RESOURCELIST>";

}  // namespace

std::unique_ptr<TWin32Form> SettingsWindowShot(int AKind) {
  // Only kind 1 gets a share path; with any other kind the field starts empty.
  TSettingsWindowState State(AKind, AKind == 1 ? "\\\\fileserver\\ClientUpdater" : "", "");
  TXMLRoot Root = LoadDocumentElement(Components);
  State.AddComponents(Root.Node);
  // The state is moved into the form, so the components must be added before this line and State
  // not used after it.
  return std::make_unique<TWin32MainForm>(std::move(State));
}

std::unique_ptr<TWin32Form> WaitWindowShot() {
  auto Window = std::make_unique<TWin32ProgressWindow>();
  Window->SetCaption("Обновление файлов программы");
  Window->SetControlText(ProgStatusLabelId, "Ожидание завершения клиента");
  Window->SetProgress(12, 100);
  return Window;
}

std::unique_ptr<TWin32Form> ProgressWindowShot() {
  auto Window = std::make_unique<TWin32ProgressWindow>();
  Window->SetCaption("Обновление файлов программы");
  Window->SetControlText(ProgStatusLabelId, "Отчёты\\Продажи за квартал.BPL");
  // The bar stands at 27 of 40, a little over two thirds.
  Window->SetProgress(27, 40);
  return Window;
}

std::unique_ptr<TWin32Form> StatusWindowShot(bool AProgressMode) {
  // AProgressMode decides the buttons, the texts and the bar together, so each picture shows one
  // consistent state.
  auto Window = std::make_unique<TWin32StatusWindow>(AProgressMode ? sfCancelButton | sfHideButton : sfCancelButton);
  Window->SetControlText(StatusCaptionId, AProgressMode ? "Формирование отчёта..." : "Выполнение...");
  Window->SetInfo(AProgressMode ? "Обработано 340 из 1000 документов"
                                : "Сервер выполняет задание «Пересчёт остатков по складам» для всех подразделений "
                                  "организации за текущий отчётный период; это может занять несколько минут, "
                                  "окно можно скрыть, задание продолжится в фоне, а результат придёт позже.");
  // The numbers repeat the "340 из 1000" of the info text above; change them together.
  Window->ShowBar(AProgressMode, 340, 1000);
  return Window;
}
