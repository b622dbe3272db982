// The hostile answers of the peer server, for the tests of the client's time-outs and
// limits: how a --fail rule of a hostile kind becomes the HTTP answer, and the
// writing of the answers that are no plain answer (never, slowly, without end). Such
// an answer is bounded: it ends when the client closes the connection, when the
// server stops (Stop shuts the connections' sockets down), and after
// HostileAnswerSeconds at the latest. Stateless functions; any connection thread.
#pragma once

#include <cstdint>
#include <string>

#include "AppServerOptions.h"
#include "HttpRequest.h"
#include "HttpServer.h"

// The longest that one hostile answer goes on.
inline constexpr int HostileAnswerSeconds = 300;

// Turns AResponse, the normal answer to the request, into the answer of a hostile
// rule: a slow answer keeps it and sends its body byte by byte; a bomb replaces its body;
// a redirect loop sends the client back to the address it asked
// ("http://" Host Target).
void MakeHostileAnswer(const TFaultRule& ARule, const THttpRequest& ARequest,
                       THttpResponse& AResponse);

// Writes an answer whose Delivery is not Whole to the connection, as its Delivery
// says; returns when it has ended (see above).
void DeliverHostile(int ASocket, const THttpResponse& AResponse);

// "gzipv2" and a gzip member of AMiB mebibytes of zeros (CRC-32 and length right),
// about a thousandth of that size: one mebibyte deflated and flushed to a byte
// boundary with a fresh dictionary is repeated, then an empty final block follows.
std::string PackedZeros(uint64_t AMiB);

// The name of a hostile kind for the log line ("silent", ...).
std::string HostileKindName(TFaultKind AKind);
