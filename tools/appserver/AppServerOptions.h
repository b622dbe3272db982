// The settings of the peer application server, read from its command line: the
// reference folder, the port, the parameters that get_resource_description gives,
// the user list, slow actions and injected errors. Built once in main() and then
// only read, so any thread may read it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/SysExceptions.h"

// The kinds of server failure that can be injected for an action.
enum class TFaultKind {
  Nerim,     // a plain "NERIM-" text
  Error,     // an "error:" document with IGNORE_PARAMS (ignorable)
  Fatal,     // an "error:" document without IGNORE_PARAMS
  Code8,     // an "error:" document with code 8 (session lost)
  Task,      // the sub-task fails inside a TASK request (elsewhere: like Error)
  Warnings,  // the normal result with a WARNINGS note
  Hints,     // the normal result with a HINTS note
  Http500,   // an HTTP status 500 instead of an answer
  // Broken answers, made from the normal one:
  BadPartSize,  // part_size one less than the decoded chunk
  BadFinished,  // finished="maybe"
  Unfinished,   // finished="0" whatever the chunk: the file never ends
  Growing,      // a full chunk of data and finished="0" at every offset: the file grows without end
  NotXml,       // a text that is not XML
  Empty,        // an empty result text
  NoFile,       // the answer without its FILE elements
  // Hostile answers at the HTTP level, for the client's time-outs and limits:
  Silent,       // the request is read and never answered
  Slow,         // the normal answer, its body one byte every Ms milliseconds
  Endless,      // a body without length that never ends
  HugeLength,   // a Content-Length of Length bytes, then nothing
  Bomb,         // a small packed answer that unpacks to MiB mebibytes of zeros
  RedirectLoop  // status 302 back to the address asked, every time
};

struct TFaultRule {
  TFaultKind Kind = TFaultKind::Error;
  int Code = 0;       // error code; 0 takes the kind's default
  int Count = -1;     // how many matching requests fail; -1 for all
  int After = 0;      // how many matching requests are served normally first
  std::string Text;   // message or note text; empty takes a default
  int Ms = 1000;      // Slow: the pause before each byte
  uint64_t Length = 10000000000;  // HugeLength: the length announced (10 GB)
  uint64_t MiB = 1024;            // Bomb: the unpacked size
};

struct TAppServerOptions {
  std::string RefFolder;                 // the reference folder (native path)
  int Port = 0;                          // 0: pick a free port
  int CorbaPort = -1;                    // the CORBA endpoint's port; 0: a free one; -1: none
  // Attributes of the get_resource_description answer; absent keys are not sent.
  std::map<std::string, std::string> DescriptionAttrs;
  std::string UpdaterParams;             // text of the client_updater_params child
  std::string ResourceDescription;       // RESOURCELIST text used for the masks
  std::map<std::string, std::string> Users;  // login -> password; empty: any password
  bool AllowAnonymous = true;
  bool SessionOverwrite = true;          // can_overwrite_session
  bool PackAll = false;                  // pack every answer, whatever its size
  // A get_file offset that does not follow a served chunk of the file is logged;
  // with this set it is also refused.
  bool StrictOffsets = false;
  std::map<std::string, int> SlowActions;           // action -> delay in ms
  std::map<std::string, TFaultRule> Faults;         // action -> injected failure
  // action -> N: the process ends at once, unanswered, on the N-th such request.
  std::map<std::string, int> ExitAfter;
  std::string CompareAnswer;             // compare_files answer text; empty: computed
};

// Raised for a command line that cannot be used; the message says why.
UPDATER_EXCEPTION_CLASS(EUsage, Exception);

// Parses the arguments after the program name. "--help" gives AHelp true and the
// rest unparsed. Raises EUsage for an unknown flag, a missing value or folder.
TAppServerOptions ParseAppServerOptions(const std::vector<std::string>& AArgs, bool& AHelp);

// The text that --help prints: the flags and the choices the server makes.
std::string AppServerHelpText();
