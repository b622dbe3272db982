// Base64 text as XML documents carry binary values: decoding straight into a
// caller's buffer, so that large chunks are neither copied nor split into lines
// first, and encoding straight onto the end of a text. Plain functions; any thread.
#pragma once

#include <string>
#include <string_view>

// The bytes as base64 text in one line, padded with "=".
std::string EncodeBase64(std::string_view ABytes);
// The same text appended to AText.
void AppendBase64(std::string_view ABytes, std::string& AText);

// Decodes the text into AOut (its old contents replaced). Whitespace between the
// characters is skipped; "=" pads only the last group. False, with AOut unspecified,
// for any other character or a count of characters that is not a multiple of four.
bool DecodeBase64(std::string_view AText, std::string& AOut);
// The same into the memory at AOut, which has room for Base64DecodeRoom of the
// text's length (the decoder may write there beyond the bytes it gives); the count
// of bytes in ALength. The memory need not be cleared first.
bool DecodeBase64Into(std::string_view AText, char* AOut, size_t& ALength);
size_t Base64DecodeRoom(size_t ATextLength);

// The same with the AVX2 kernels used where the processor has them (AVector) or left
// out: the two must agree, which the fuzz tests check.
void AppendBase64(std::string_view ABytes, std::string& AText, bool AVector);
bool DecodeBase64(std::string_view AText, std::string& AOut, bool AVector);
bool DecodeBase64Into(std::string_view AText, char* AOut, size_t& ALength, bool AVector);
