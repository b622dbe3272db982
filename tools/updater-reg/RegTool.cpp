/*
 * Runs one updater-reg command and turns its outcome into an exit code. RunUpdaterReg passes the
 * arguments to RunCommand, which checks their number, parses them and calls the matching operation
 * on the hives. Failures travel up as exceptions, and only RunUpdaterReg reports them: EUsage with
 * the usage text, others with their message alone.
 */
#include "RegTool.h"

#include <memory>

#include "RegCommands.h"
#include "RegFileParser.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/SysExceptions.h"

namespace {
const char* const Usage =
    "Usage:\n"
    "  updater-reg list <key>                      show the values and subkeys of a key\n"
    "  updater-reg export <key> [<file>]           write the key tree as a .reg file, UTF-16 as "
    "regedit\n"
    "                                              writes it (default: standard output)\n"
    "  updater-reg import <file>                   apply a .reg file (regedit's UTF-16, UTF-8 or "
    "REGEDIT4);\n"
    "                                              nothing changes when a line is malformed\n"
    "  updater-reg set <key> <name> <type> <value> write a value; the key is created when missing\n"
    "  updater-reg delete <key> [<name>]           delete a value, or without a name the whole key "
    "tree\n"
    "<key> is HKCU\\... or HKLM\\... (also HKEY_CURRENT_USER\\..., HKEY_LOCAL_MACHINE\\...).\n"
    "<name> \"\" is the default value. <type> is REG_SZ, REG_EXPAND_SZ, REG_DWORD (decimal or 0x "
    "hex)\n"
    "or REG_BINARY (hex bytes such as 01,ff).\n"
#ifdef _WIN32
    "The hives are those of the Windows registry.\n";
#else
    "The current user's hive is $XDG_CONFIG_HOME/Orvel/registry.db (default ~/.config); the "
    "machine's\n"
    "is /etc/Orvel/registry.db, or the file named by $UPDATER_HKLM_DB.\n";
#endif

// A wrong command line: reported with the usage text, exit code 2.
class EUsage : public Exception {
  using Exception::Exception;
};

// A registry export file is read whole; a larger file than this is no export.
constexpr uint64_t MaxRegFileSize = 512ull << 20;

// Gives the whole content or throws. Only the Failed case leaves the switch, because it alone
// needs the system's error text; the other two refusals state their own reason.
std::string ReadWholeFile(const std::string& APath) {
  std::string Data;
  switch (FileSystem().ReadRegularFile(APath, MaxRegFileSize, Data)) {
    case TFileRead::Done:
      return Data;
    case TFileRead::NotRegular:
      throw EFOpenError("Cannot open the file " + APath + ": it is not a regular file");
    case TFileRead::TooLarge:
      throw EFOpenError("Cannot open the file " + APath + ": it is larger than 512 MiB");
    case TFileRead::Failed:
      break;
  }
  throw EFOpenError("Cannot open the file " + APath + ": " + SysErrorMessage(GetLastOSError()));
}

void WriteWholeFile(const std::string& APath, const std::string& AText) {
  std::unique_ptr<TFileWriter> File = FileSystem().CreateFileWriter(APath);
  // A missing writer is tested first, so Write is never called through a null pointer.
  if (!File || !File->Write(AText.data(), AText.size()))
    throw EFOpenError("Cannot write the file " + APath + ": " +
                      SysErrorMessage(GetLastOSError()));
}

// The counts include the command itself, so "list <key>" is 2. AArgs must not be empty, since the
// message reads AArgs[0].
void RequireCount(const std::vector<std::string>& AArgs, size_t AMin, size_t AMax) {
  if (AArgs.size() < AMin || AArgs.size() > AMax)
    throw EUsage("Wrong number of arguments for '" + AArgs[0] + "'");
}

void RunImport(const std::string& APath) {
  std::string Text = ReadWholeFile(APath);
  try {
    ImportRegFile(Text);
  } catch (const ERegFileError& E) {
    // ERegFileError knows the line but not the file, so the path is put in front. The closing
    // words rely on ImportRegFile parsing the whole text before it changes a key. Other errors
    // pass through unchanged.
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
    // The export is complete in memory before the target is opened, so an unknown key or a failed
    // conversion leaves an existing file untouched.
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
    // Key and value are both parsed before SetValue runs, so a bad argument stops the command
    // before anything is written.
    SetValue(Key, AArgs[2], ParseValueArgument(AArgs[3], AArgs[4]));
  } else if (Command == "delete") {
    RequireCount(AArgs, 2, 3);
    // A missing name and an empty one differ: without the argument the whole key tree goes, while
    // "" deletes just the default value.
    DeleteKeyOrValue(ParseKeyArgument(AArgs[1]),
                     AArgs.size() == 3 ? std::optional<std::string>(AArgs[2]) : std::nullopt);
  } else {
    throw EUsage("Unknown command '" + Command + "'");
  }
}
}  // namespace

int RunUpdaterReg(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
  try {
    // RunCommand reads AArgs[0] unchecked and depends on this test.
    if (AArgs.empty()) throw EUsage("No command given");
    RunCommand(AArgs, AOut);
    AOut.flush();
    return 0;
  } catch (const EUsage& E) {
    // This handler stands before the general one so that a wrong command line gives 2 and not 1.
    AErr << "updater-reg: " << E.Message() << "\n" << Usage;
    return 2;
  } catch (const std::exception& E) {
    AErr << "updater-reg: " << E.what() << "\n";
    return 1;
  }
}
