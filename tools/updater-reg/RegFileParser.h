// Reads a registry export file ("Windows Registry Editor Version 5.00" in regedit's
// UTF-16LE with a byte-order mark or in UTF-8 with or without one; "REGEDIT4" in the
// ANSI code page) into its sections: values of every registry type, deletions of
// keys and values, comments, hex data continued over lines by a backslash. The whole text is checked before anything is
// returned, so a caller that applies the result only after parsing changes nothing
// when a line is malformed. Plain functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "RegFile.h"
#include "platform/SysExceptions.h"

// A malformed file: the message is "line N: <reason>".
class ERegFileError : public Exception {
 public:
  ERegFileError(int ALine, const std::string& AReason)
      : Exception("line " + std::to_string(ALine) + ": " + AReason),
        FLine(ALine),
        FReason(AReason) {}
  int Line() const { return FLine; }
  const std::string& Reason() const { return FReason; }
  const char* ClassName() const override { return "ERegFileError"; }

 private:
  int FLine;
  std::string FReason;
};

// The sections of the file in their order. Raises ERegFileError for the first
// malformed line.
std::vector<TRegFileSection> ParseRegFile(const std::string& AText);
