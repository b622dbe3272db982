// Stateless text helpers shared by the subsystems: the date-time wire text
// (YYYY-MM-DDTHH:MM:SS.ZZZ), path clean-up, line breaks, splitting and appending,
// byte counts in messages, and the CRC-32 of streams and files. Any thread may call
// them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/DateTime.h"

// The wire text of a date-time: "" for 0, the time alone on day 0, the date alone at
// midnight, otherwise date "T" time.
std::string DateTimeToText(TDateTime AValue);
// Reads the wire text (lengths 0, 10, 12 and 21 to 29); any other length raises
// EConvertError "Can not convert string to TDateTime: <text>".
TDateTime TextToDateTime(const std::string& AText);

// Forward slashes become backslashes, doubled backslashes after the first character
// are collapsed, trailing backslashes are removed (a lone "\" stays).
std::string NormalizePath(const std::string& APath);
std::string AddTrailingBackslash(const std::string& APath);
// A path in the system's backslash form as a native path: the one place where
// keys, masks and server names meet the file system.
std::string ToNativePath(const std::string& APath);
// The folder part of a native path (without the separator) and the name part.
std::string ExtractFileDir(const std::string& APath);
std::string ExtractFileName(const std::string& APath);
// Every LF not preceded by CR becomes CR LF.
std::string NormalizeLineBreaks(const std::string& AText);

// Splits a list as delimited text: items end at the delimiter and at any blank or
// control character, blanks before an item are skipped, and an item in double quotes
// may hold both (a doubled quote inside stands for one).
std::vector<std::string> SplitDelimitedText(const std::string& AText, char ADelimiter);

// Removes blanks and control characters (bytes up to 32) at both ends.
std::string Trim(const std::string& AText);
// ASCII letter case: upper-case copy, equality and ordering without regard to case
// (CompareText folds to lower case and gives <0, 0 or >0).
std::string UpperCase(std::string AText);
std::string LowerCase(std::string AText);
bool SameText(const std::string& A, const std::string& B);
int CompareText(const std::string& A, const std::string& B);
// The parts before and after the first AChar, both trimmed; without AChar the whole
// text trimmed and an empty second part.
void SplitAtChar(const std::string& AText, char AChar, std::string& AFirst, std::string& ASecond);
void AppendText(std::string& AText, const std::string& AAddition);
void AppendWithSeparator(std::string& AText, const std::string& AAddition, const std::string& ASeparator);

// A byte count for a Russian message: "32 МБ" for whole mebibytes, otherwise the
// number with "байт" or "байта" as the number asks.
std::string SizeText(uint64_t ABytes);

// The standard CRC-32 (zlib, gzip, PNG) of a whole stream; 0 for no stream or an
// empty one. The stream's position is restored afterwards.
uint32_t StreamCRC32(std::istream* AStream);
// StreamCRC32 of a file; raises EFOpenError when it cannot be opened.
uint32_t FileCRC32(const std::string& AFileName);
// The CRC-32 of bytes that follow those whose CRC-32 is ACrc (0 to begin with).
uint32_t UpdateCRC32(uint32_t ACrc, const char* AData, size_t ASize);
