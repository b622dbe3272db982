#include "QtForms.h"

#include <QApplication>

#include <cstdlib>
#include <string>

#include "ui/qt/QtApplication.h"
#include "ui/qt/QtInteraction.h"

namespace {

const char* const NoDisplayPlatform = "offscreen";

std::string Env(const char* AName) {
  const char* Value = std::getenv(AName);
  return Value ? Value : "";
}

// The platforms to try, in order, ending with the one that needs no display, so
// that a display that does not answer gives a run without windows instead of an
// abort; "" when there is no display at all.
std::string PlatformList() {
  std::string Requested = Env("QT_QPA_PLATFORM");
  if (Requested == NoDisplayPlatform) return Requested;
  if (!Requested.empty()) return Requested + ";" + NoDisplayPlatform;
  std::string List;
  if (!Env("WAYLAND_DISPLAY").empty()) List += "wayland;";
  if (!Env("DISPLAY").empty()) List += "xcb;";
  return List.empty() ? "" : List + NoDisplayPlatform;
}

QtMessageHandler PreviousHandler = nullptr;

// Qt's messages go on as before; the one that says the X connection broke comes
// right before Qt ends the process, and is the last chance to end a run well.
void WatchMessages(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  if (AType == QtWarningMsg && AMessage.startsWith(QLatin1String("The X11 connection broke")))
    ReportDisplayLost(AMessage.toStdString());
  if (PreviousHandler) PreviousHandler(AType, AContext, AMessage);
}

}  // namespace

TQtForms::TQtForms(const char* AProgram) {
  const std::string Platforms = PlatformList();
  if (Platforms.empty()) return;
  const bool NoDisplayRequested = Platforms == NoDisplayPlatform;
  const std::string Requested = Env("QT_QPA_PLATFORM");
  qputenv("QT_QPA_PLATFORM", Platforms.c_str());
  FArgv[0] = const_cast<char*>(AProgram);
  FApplication = std::make_unique<QApplication>(FArgc, FArgv);
  // The programs that the updater starts (the client, a new updater) get the
  // environment as it was.
  if (Requested.empty())
    qunsetenv("QT_QPA_PLATFORM");
  else
    qputenv("QT_QPA_PLATFORM", Requested.c_str());
  if (QGuiApplication::platformName() == NoDisplayPlatform && !NoDisplayRequested) {
    FApplication.reset();  // the display did not answer: the console forms stay
    return;
  }
  InstallApplication(std::make_shared<TQtApplication>());
  InstallUserInteraction(std::make_shared<TQtInteraction>());
  PreviousHandler = qInstallMessageHandler(WatchMessages);
}

TQtForms::~TQtForms() {
  if (!FApplication) return;
  qInstallMessageHandler(PreviousHandler);
  InstallUserInteraction(nullptr);
  InstallApplication(nullptr);
}
