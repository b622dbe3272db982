/*
 * Copies argv into strings unchanged; the output switch does nothing.
 */
#include "ProgramArguments.h"

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void SetBinaryStandardOutput() {}
