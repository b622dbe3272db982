// The socket calls of the recording HTTP server of the tests, on 127.0.0.1, beside
// those of the request reader (HttpSocket.h), the same on both systems (BSD sockets
// on Linux, Winsock on Windows). A socket is an int, -1 for none. Any thread may call them; a socket is used by one thread at a
// time, apart from ShutdownSocket, which wakes a thread that waits on it.
#pragma once

#include <string>

// A listening socket on a free port of 127.0.0.1 and its port. Raises
// std::runtime_error when none can be made.
int ListenOnLoopback(int& APort);
// The next connection (Nagle's delay off); -1 once the listener is woken.
int AcceptConnection(int AListener);
// Ends the wait of AcceptConnection for good; CloseListener afterwards, once the
// accepting thread has left.
void WakeListener(int AListener);
void CloseListener(int AListener);
// Waits up to AMs milliseconds; true when the peer closed the connection or sent
// something first.
bool PeerStirs(int ASocket, int AMs);
// The connection closes with a reset (RST) instead of an orderly end.
void ResetOnClose(int ASocket);
void ShutdownSocket(int ASocket);
void CloseSocket(int ASocket);
