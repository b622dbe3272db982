// The AVX2 kernels of the base64 coder in Base64.cpp: whole blocks of 24 bytes to 32
// characters and back, straight between the caller's buffers; the scalar code does
// the rest. Plain functions; any thread; the kernels only where Avx2Supported().
#pragma once

#include <cstddef>

// Whether this processor runs the kernels below (asked once; the answer is kept).
bool Avx2Supported();

// Encodes blocks of 24 bytes into 32 characters each for as long as 28 bytes can be
// read; gives the count of bytes used (a multiple of 24) and advances AOut.
size_t EncodeBlocksAvx2(const unsigned char* ABytes, size_t ALength, char*& AOut);

// Decodes blocks of 32 alphabet characters into 24 bytes each, stopping before the
// first block that holds anything else or at which AOut has less than 32 bytes of
// room before AOutEnd (each step writes 32 bytes: its 24, then 8 that the next step
// or the caller overwrites or cuts off). Gives the count of characters used (a
// multiple of 32) and advances AOut by 24 bytes a block.
size_t DecodeBlocksAvx2(const unsigned char* AText, size_t ALength, char*& AOut, const char* AOutEnd);
