#include "ConsoleInteraction.h"

#include <iostream>

namespace {
// The button group of message box flags (MB_OK, MB_OKCANCEL, ..., MB_RETRYCANCEL).
int SafeAnswer(unsigned AFlags) {
  switch (AFlags & 0xF) {
    case 1: return IDCANCEL;  // OK, Cancel
    case 2: return IDABORT;   // Abort, Retry, Ignore
    case 3: return IDCANCEL;  // Yes, No, Cancel
    case 4: return IDNO;      // Yes, No
    case 5: return IDCANCEL;  // Retry, Cancel
    default: return IDOK;
  }
}
}  // namespace

TConsoleInteraction::TConsoleInteraction() : FOut(std::cerr) {}

int TConsoleInteraction::MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  FOut << ACaption << ": " << AText << std::endl;
  return SafeAnswer(AFlags);
}
