/*
 * Prepares and sends the misbehaving answers: silence, a trickle of bytes, data without end, a
 * length with no body, a small body that unpacks to a large one, and a redirect to the same
 * address. MakeHostileAnswer first marks or fills the response; DeliverHostile then drives the
 * socket for the kinds that need their own way of sending. The packed body and the redirect are
 * plain response fields and leave Delivery alone. One deadline, set when delivery begins, is
 * handed down to the senders, which also stop once the client is gone.
 */
#include "HostileAnswers.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>

#include "common/CompressionUtils.h"

namespace {

using TClock = std::chrono::steady_clock;

// Silence is kept in steps of this length, so it can outlast the deadline by up to about one step.
constexpr int SilencePollMs = 1000;
// A blocked send gives up after this long, so that the deadline is looked at.
constexpr int SendWaitSeconds = 1;
constexpr size_t EndlessBlockSize = 64 * 1024;
constexpr size_t MiB = 1 << 20;
const char* const PlainType = "text/xml; charset=utf-8";

// Waits up to AMs while the connection stays open: false as soon as the client has
// closed it or the server has shut it down. Bytes that come meanwhile are dropped.
bool StaysOpen(int ASocket, int AMs) {
  // The end is fixed once, so interrupted polls and dropped bytes do not lengthen the wait. With
  // AMs 0 the result is true without a look at the socket.
  const TClock::time_point End = TClock::now() + std::chrono::milliseconds(AMs);
  for (;;) {
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - TClock::now()).count();
    if (Left <= 0) return true;
    // POLLRDHUP reports that the client closed its sending side even while unread bytes remain;
    // that already counts as closed.
    pollfd Poll{ASocket, POLLIN | POLLRDHUP, 0};
    int Ready = poll(&Poll, 1, static_cast<int>(Left));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready < 0 || (Ready > 0 && (Poll.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))))
      return false;
    if (Ready == 0) return true;
    char Dropped[4096];
    // Bytes left unread would make every following poll return at once and turn the wait into a
    // busy loop.
    ssize_t Read = recv(ASocket, Dropped, sizeof Dropped, MSG_DONTWAIT);
    if (Read == 0 || (Read < 0 && errno != EAGAIN && errno != EINTR)) return false;
  }
}

// Sends every byte; false when the connection is gone or the deadline passed.
bool SendBytes(int ASocket, const char* AData, size_t ASize, TClock::time_point ADeadline) {
  while (ASize > 0) {
    if (TClock::now() >= ADeadline) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default would end the process.
    ssize_t Sent = send(ASocket, AData, ASize, MSG_NOSIGNAL);
    // EAGAIN is what a send gives after the timeout set in DeliverHostile; going round again
    // brings the deadline check.
    if (Sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (Sent <= 0) return false;
    AData += Sent;
    ASize -= static_cast<size_t>(Sent);
  }
  return true;
}

bool SendText(int ASocket, const std::string& AText, TClock::time_point ADeadline) {
  return SendBytes(ASocket, AText.data(), AText.size(), ADeadline);
}

void KeepSilent(int ASocket, TClock::time_point ADeadline) {
  while (TClock::now() < ADeadline && StaysOpen(ASocket, SilencePollMs)) {
  }
}

// The head goes out at once; then each byte waits its delay first, so 50 bytes at 100 ms take at
// least 5 seconds.
void SendSlowly(int ASocket, const std::string& AHead, const std::string& ABody, int AByteDelayMs,
                TClock::time_point ADeadline) {
  if (!SendText(ASocket, AHead, ADeadline)) return;
  for (char Byte : ABody)
    if (TClock::now() >= ADeadline || !StaysOpen(ASocket, AByteDelayMs) ||
        !SendBytes(ASocket, &Byte, 1, ADeadline))
      return;
}

// The head of a plain 200 answer, with more header lines when given ("Name: value\r\n"
// each); the connection is closed after the answer.
std::string OkHead(const std::string& AMoreLines = "") {
  return std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + PlainType + "\r\n" + AMoreLines +
         "Connection: close\r\n\r\n";
}

// The head announces no length, so only the closing of the connection can end the body for the
// client.
void SendEndless(int ASocket, TClock::time_point ADeadline) {
  const std::string Head = OkHead();
  // Whole elements are added, so the block ends just past the limit: 2979 times 22 characters make
  // 65538.
  std::string Block;
  while (Block.size() < EndlessBlockSize) Block += "<FILE NAME=\"endless\"/>";
  if (!SendText(ASocket, Head, ADeadline)) return;
  while (SendText(ASocket, Block, ADeadline)) {
  }
}

void SendLengthThenSilence(int ASocket, uint64_t ALength, TClock::time_point ADeadline) {
  const std::string Head = OkHead("Content-Length: " + std::to_string(ALength) + "\r\n");
  if (SendText(ASocket, Head, ADeadline)) KeepSilent(ASocket, ADeadline);
}

// The raw deflate blocks of one mebibyte of zeros, ended at a byte boundary with the
// dictionary reset, so that the piece may follow itself.
std::string ZeroMebibytePiece() {
  const std::string Zeros(MiB, '\0');
  z_stream S{};
  // Negative window bits give raw deflate data without a zlib header or trailer, as PackedZeros
  // writes the gzip framing itself.
  if (deflateInit2(&S, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("deflateInit2 failed");
  // deflateBound reckons with one finishing call; the spare 64 bytes leave room for what the flush
  // adds.
  std::string Piece(deflateBound(&S, Zeros.size()) + 64, '\0');
  S.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Zeros.data()));
  S.avail_in = static_cast<uInt>(Zeros.size());
  S.next_out = reinterpret_cast<Bytef*>(Piece.data());
  S.avail_out = static_cast<uInt>(Piece.size());
  int Result = deflate(&S, Z_FULL_FLUSH);
  Piece.resize(S.total_out);
  // Freed before the check, so the throw leaves no stream state behind. total_out has been read by
  // then.
  deflateEnd(&S);
  if (Result != Z_OK || S.avail_in != 0) throw Exception("deflate of the zero piece failed");
  return Piece;
}

// Low byte first: 0x12345678 is written as 78 56 34 12. Bits above the lowest 32 are dropped.
void AppendLE32(std::string& AText, uint64_t AValue) {
  for (int I = 0; I < 4; ++I) AText.push_back(static_cast<char>((AValue >> (8 * I)) & 0xFF));
}

}  // namespace

// Only one mebibyte is ever compressed; its piece is repeated AMiB times between a gzip header and
// trailer, after the marker. With AMiB 0 the result is still a complete gzip stream, of no data.
std::string PackedZeros(uint64_t AMiB) {
  const std::string Piece = ZeroMebibytePiece();
  const std::string Zeros(MiB, '\0');
  const uLong PieceCrc =
      crc32(0, reinterpret_cast<const Bytef*>(Zeros.data()), static_cast<uInt>(MiB));
  std::string Data = GzipMarker;
  // The explicit length is needed because the literal contains zero bytes, at which a plain
  // conversion would stop.
  Data += std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00", 10);
  Data.reserve(Data.size() + Piece.size() * AMiB + 16);
  uLong Crc = 0;
  for (uint64_t I = 0; I < AMiB; ++I) {
    Data += Piece;
    // Derives the checksum of the longer run from two known checksums and the second one's length,
    // without going over the zeros again.
    Crc = crc32_combine(Crc, PieceCrc, static_cast<z_off_t>(MiB));
  }
  Data += std::string("\x03\x00", 2);  // the final block: fixed codes, nothing but its end
  AppendLE32(Data, Crc);
  // 4096 MiB are exactly 2^32 bytes, so the field then holds 0.
  AppendLE32(Data, AMiB * MiB);  // the length modulo 2^32
  return Data;
}

void MakeHostileAnswer(const TFaultRule& ARule, const THttpRequest& ARequest,
                       THttpResponse& AResponse) {
  switch (ARule.Kind) {
    case TFaultKind::Silent:
      AResponse.Delivery = THttpDelivery::Never;
      break;
    case TFaultKind::Slow:
      // The body is left as it is, since SendSlowly still delivers it byte by byte.
      AResponse.Delivery = THttpDelivery::Slowly;
      AResponse.ByteDelayMs = ARule.Ms;
      break;
    case TFaultKind::Endless:
      AResponse.Delivery = THttpDelivery::Endless;
      break;
    case TFaultKind::HugeLength:
      AResponse.Delivery = THttpDelivery::LengthThenSilence;
      AResponse.AnnouncedLength = ARule.Length;
      break;
    case TFaultKind::Bomb:
      AResponse.ContentType = "application/octet-stream";
      AResponse.Body = PackedZeros(ARule.MiB);
      break;
    case TFaultKind::RedirectLoop:
      AResponse.Status = 302;
      AResponse.ContentType = "text/plain";
      AResponse.Body.clear();
      // Built from the Host header and target of this very request, so a client that follows it
      // asks for the same thing again.
      AResponse.Location = "http://" + ARequest.Header("Host") + ARequest.Target;
      break;
    default:
      break;
  }
}

void DeliverHostile(int ASocket, const THttpResponse& AResponse) {
  const TClock::time_point Deadline = TClock::now() + std::chrono::seconds(HostileAnswerSeconds);
  timeval Wait{SendWaitSeconds, 0};
  // Without this limit a send to a client that stops reading could block past the deadline.
  setsockopt(ASocket, SOL_SOCKET, SO_SNDTIMEO, &Wait, sizeof Wait);
  switch (AResponse.Delivery) {
    case THttpDelivery::Never:
      KeepSilent(ASocket, Deadline);
      break;
    case THttpDelivery::Slowly:
      SendSlowly(ASocket, ResponseHead(AResponse, false), AResponse.Body, AResponse.ByteDelayMs,
                 Deadline);
      break;
    case THttpDelivery::Endless:
      SendEndless(ASocket, Deadline);
      break;
    case THttpDelivery::LengthThenSilence:
      SendLengthThenSilence(ASocket, AResponse.AnnouncedLength, Deadline);
      break;
    // Nothing is sent for Whole; such a response has to be written by the caller.
    case THttpDelivery::Whole:
      break;
  }
}

// Names the same six kinds that TFaultInjector::IsHostile lists, so a new hostile kind belongs in
// both.
std::string HostileKindName(TFaultKind AKind) {
  switch (AKind) {
    case TFaultKind::Silent:
      return "silent";
    case TFaultKind::Slow:
      return "slow";
    case TFaultKind::Endless:
      return "endless";
    case TFaultKind::HugeLength:
      return "hugelength";
    case TFaultKind::Bomb:
      return "bomb";
    case TFaultKind::RedirectLoop:
      return "redirectloop";
    default:
      return "none";
  }
}
