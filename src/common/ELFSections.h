// The version block of an ELF file (32 or 64-bit, either byte order): the bytes of
// the section named ".versioninfo", which holds the same VS_VERSIONINFO block as a
// Windows version resource. Reads through a TBinaryFile that the caller owns; one
// thread at a time per file.
#pragma once

#include <string>

#include "common/BinaryFile.h"

// The name of the section that carries the version block.
constexpr const char* VersionInfoSectionName = ".versioninfo";

// True when the file starts with the ELF signature.
bool IsELFImage(TBinaryFile& AFile);

// The contents of the ".versioninfo" section; empty when there is no such section or
// it has no bytes in the file. Raises EBadFormat when the headers point outside the
// file.
std::string ReadELFVersionSection(TBinaryFile& AFile);
