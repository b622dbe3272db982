// The table of pictures that updater-win32shots takes: each shot names its file
// and makes its window (hidden; the tool shows it) and may bring it into a state
// after it is shown. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/win32/Win32Controls.h"

struct TWin32Shot {
  const char* Name;  // the file name without its extension
  std::function<std::unique_ptr<TWin32Form>()> Make;
  std::function<void(TWin32Form&)> Prepare;  // may be empty
};

const std::vector<TWin32Shot>& Win32Shots();
