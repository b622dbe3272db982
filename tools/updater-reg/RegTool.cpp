#include "RegTool.h"

#include <fstream>
#include <sstream>

#include "RegCommands.h"
#include "RegFileParser.h"
#include "platform/SysExceptions.h"

namespace {
const char* const Usage =
    "Usage:\n"
    "  updater-reg list <key>                      show the values and subkeys of a key\n"
    "  updater-reg export <key> [<file>]           write the key tree as a .reg file (default: "
    "standard output)\n"
    "  updater-reg import <file>                   apply a .reg file; nothing changes when a line "
    "is malformed\n"
    "  updater-reg set <key> <name> <type> <value> write a value; the key is created when missing\n"
    "  updater-reg delete <key> [<name>]           delete a value, or without a name the whole key "
    "tree\n"
    "<key> is HKCU\\... or HKLM\\... (also HKEY_CURRENT_USER\\..., HKEY_LOCAL_MACHINE\\...).\n"
    "<name> \"\" is the default value. <type> is REG_SZ, REG_EXPAND_SZ, REG_DWORD (decimal or 0x "
    "hex)\n"
    "or REG_BINARY (hex bytes such as 01,ff).\n"
    "The current user's hive is $XDG_CONFIG_HOME/Orvel/registry.db (default ~/.config); the "
    "machine's\n"
    "is /etc/Orvel/registry.db, or the file named by $UPDATER_HKLM_DB.\n";

// A wrong command line: reported with the usage text, exit code 2.
class EUsage : public Exception {
  using Exception::Exception;
};

std::string ReadWholeFile(const std::string& APath) {
  std::ifstream File(APath, std::ios::binary);
  if (!File) throw EFOpenError("Cannot open the file " + APath);
  std::ostringstream Text;
  Text << File.rdbuf();
  if (File.bad()) throw EFOpenError("Cannot read the file " + APath);
  return Text.str();
}

void WriteWholeFile(const std::string& APath, const std::string& AText) {
  std::ofstream File(APath, std::ios::binary | std::ios::trunc);
  File << AText;
  File.close();
  if (!File) throw EFOpenError("Cannot write the file " + APath);
}

void RequireCount(const std::vector<std::string>& AArgs, size_t AMin, size_t AMax) {
  if (AArgs.size() < AMin || AArgs.size() > AMax)
    throw EUsage("Wrong number of arguments for '" + AArgs[0] + "'");
}

void RunImport(const std::string& APath) {
  std::string Text = ReadWholeFile(APath);
  try {
    ImportRegFile(Text);
  } catch (const ERegFileError& E) {
    throw Exception(APath + ", line " + std::to_string(E.Line()) + ": " + E.Reason() +
                    "; nothing was imported");
  }
}

void RunCommand(const std::vector<std::string>& AArgs, std::ostream& AOut) {
  const std::string& Command = AArgs[0];
  if (Command == "list") {
    RequireCount(AArgs, 2, 2);
    ListKey(ParseKeyArgument(AArgs[1]), AOut);
  } else if (Command == "export") {
    RequireCount(AArgs, 2, 3);
    std::string Text = ExportKey(ParseKeyArgument(AArgs[1]));
    if (AArgs.size() == 3)
      WriteWholeFile(AArgs[2], Text);
    else
      AOut << Text;
  } else if (Command == "import") {
    RequireCount(AArgs, 2, 2);
    RunImport(AArgs[1]);
  } else if (Command == "set") {
    RequireCount(AArgs, 5, 5);
    TRegKeyArgument Key = ParseKeyArgument(AArgs[1]);
    SetValue(Key, AArgs[2], ParseValueArgument(AArgs[3], AArgs[4]));
  } else if (Command == "delete") {
    RequireCount(AArgs, 2, 3);
    DeleteKeyOrValue(ParseKeyArgument(AArgs[1]),
                     AArgs.size() == 3 ? std::optional<std::string>(AArgs[2]) : std::nullopt);
  } else {
    throw EUsage("Unknown command '" + Command + "'");
  }
}
}  // namespace

int RunUpdaterReg(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
  try {
    if (AArgs.empty()) throw EUsage("No command given");
    RunCommand(AArgs, AOut);
    AOut.flush();
    return 0;
  } catch (const EUsage& E) {
    AErr << "updater-reg: " << E.Message() << "\n" << Usage;
    return 2;
  } catch (const std::exception& E) {
    AErr << "updater-reg: " << E.what() << "\n";
    return 1;
  }
}
