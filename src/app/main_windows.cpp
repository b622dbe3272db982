// The Windows program: the command line comes from the system in UTF-16 and is
// handed on as UTF-8, like every other text of the program; its windows are native
// Win32 windows where there is a desktop, the console forms where there is none. A GUI-subsystem program whose entry is still main()
// (the mingw start-up code calls it for either subsystem).
#include <string>
#include <vector>

#include "Main_Proc.h"
#include "platform/ProgramArguments.h"
#include "ui/win32/Win32Interaction.h"

int main(int argc, char** argv) {
  InstallWin32Application();
  InstallWin32Forms();
  std::vector<std::string> Arguments = ProgramArguments(argc, argv);
  std::vector<char*> Pointers;
  for (std::string& Argument : Arguments) Pointers.push_back(Argument.data());
  Pointers.push_back(nullptr);
  return UpdaterMain(static_cast<int>(Arguments.size()), Pointers.data());
}
