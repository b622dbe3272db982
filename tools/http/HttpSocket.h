// The two socket calls of the request reader, the same on both systems (BSD sockets
// on Linux, Winsock on Windows; a socket is an int there too). Any thread; a socket
// is read by one thread at a time.
#pragma once

#include <string>
#include <string_view>

// Reads the bytes that arrive next (up to 64 KiB) onto the buffer; false at the end
// of the stream, a time-out or an error.
bool ReceiveMore(int ASocket, std::string& ABuffer);
// Sends all the bytes; false when the connection breaks first.
bool SendAllBytes(int ASocket, std::string_view AData);
