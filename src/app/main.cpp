/*
 * Keeps the Qt forms alive for the whole UpdaterMain call.
 */
#include "Main_Proc.h"
#include "ui/qt/QtForms.h"

int main(int argc, char** argv) {
  TQtForms Forms(argv[0]);
  return UpdaterMain(argc, argv);
}
