// The small job of the round-trip benchmarks: the signed ECHO task of about 300
// bytes, written as the job layer sends it, and the answer that the peer server
// gives to it. Stateless; any thread.
#pragma once

#include <string>

// The task with its TRUST_CODE and the answer packing flag "zip_result" (1 when
// AZipResult), written without formatting.
std::string EchoTask(bool AZipResult);
// The peer server's answer to a task of EchoTask: the task without its TRUST_CODE,
// with echoed="1" added, written without formatting.
std::string EchoAnswer(const std::string& ATask);
