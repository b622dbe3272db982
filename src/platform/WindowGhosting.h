// The window system's stand-in for a program that is slow to answer: Windows draws a
// "not responding" ghost over its windows after a few seconds, which the user may
// close, ending the process in the middle of an update. The program keeps its
// windows itself instead. Nothing on other systems. Any thread, once at start-up.
#pragma once

#ifdef _WIN32
// Asks the system not to put ghost windows over this process's windows, where the
// system offers it (looked up at run time).
void DisableWindowGhosting();
#else
inline void DisableWindowGhosting() {}
#endif
