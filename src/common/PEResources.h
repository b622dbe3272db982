// The version resource of a PE file (Windows executables and libraries, 32 and
// 64-bit): the resource tree is walked from the resource data directory as the
// system's loader does. Reads through a TBinaryFile that the caller owns; one
// thread at a time per file.
#pragma once

#include <string>

#include "common/BinaryFile.h"

// True when the file starts with the "MZ" signature of a DOS/PE image.
bool IsPEImage(TBinaryFile& AFile);

// The bytes of the first RT_VERSION resource (first name, first language); empty
// when the file has no resources or no version resource. Raises EBadFormat when the
// headers or the resource tree point outside the file.
std::string ReadPEVersionResource(TBinaryFile& AFile);
