// Test support of the server connection and job layers: an in-process transport that
// answers from a script and records every request, a clock that records pauses
// instead of sleeping, and a fixture that installs them together with a real thread
// pool, the main-thread dispatcher over the console event loop and the scripted user
// interaction. The transport and the trace may be used from any thread.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "jobs/JobServices.h"
#include "server/NServerMain.h"
#include "ui/ScriptedInteraction.h"

// What reached the transport and the clock, in order: "job <task text>",
// "status <id>", "fetch <id>", "cancel <id>", "connect <user> <0|1>", "disconnect",
// "session <id>", "beforeclose", "metadata <name>", "pause <ms>".
class TEventTrace {
 public:
  void Add(const std::string& AEvent);
  std::vector<std::string> Events() const;
  // The events that begin with the prefix.
  std::vector<std::string> Matching(const std::string& APrefix) const;
  size_t Count() const;

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FEvents;  // guarded by FLock
};

// One scripted answer: a text or variant, or a failure to raise instead.
struct TScriptedAnswer {
  Variant Data;
  std::exception_ptr Failure;
};

class TScriptedConnection : public INServerConnection {
 public:
  explicit TScriptedConnection(std::shared_ptr<TEventTrace> ATrace) : Trace(std::move(ATrace)) {}

  std::string GetConnectionMode() override { return "TEST"; }
  void Connect(const std::string& AUserName, bool ACertMode) override;
  void Disconnect() override;
  void SetSessionID(int64_t ASessionID) override;
  void BeforeClose() override;
  void ProcessJob(const std::string& ATask, bool ACompress, std::string& AResult) override;
  int StartJob(const std::string& ATask) override;
  bool CancelJob(int AJobID) override;
  void GetJobStatus(int AJobID, Variant& AData) override;
  void FetchJob(int AJobID, std::string& AResult) override;
  void GetMetadata(const std::string& AProviderName, Variant& AData) override;

  // Queues answers; a request without one fails with "no scripted answer".
  void AnswerJob(const std::string& AText) { Queue(FJobs, {AText, nullptr}); }
  void AnswerStatus(const Variant& AData) { Queue(FStatuses, {AData, nullptr}); }
  void AnswerFetch(const std::string& AText) { Queue(FFetches, {AText, nullptr}); }
  void AnswerMetadata(const Variant& AData) { Queue(FMetadata, {AData, nullptr}); }
  template <typename E>
  void FailJob(const E& AError) {
    Queue(FJobs, {Variant(), std::make_exception_ptr(AError)});
  }
  template <typename E>
  void FailStatus(const E& AError) {
    Queue(FStatuses, {Variant(), std::make_exception_ptr(AError)});
  }
  template <typename E>
  void FailFetch(const E& AError) {
    Queue(FFetches, {Variant(), std::make_exception_ptr(AError)});
  }

  // The task texts sent with ProcessJob, in order, and their compress flags.
  std::vector<std::string> SentJobs() const;
  std::vector<bool> SentCompressFlags() const;

  // Runs (on the requesting thread) after each request has been traced and before it
  // is answered; set it before the requests begin.
  std::function<void(const std::string& AEvent)> OnRequest;
  bool FailConnect = false;
  bool FailDisconnect = false;
  std::shared_ptr<TEventTrace> Trace;

 private:
  void Queue(std::deque<TScriptedAnswer>& AQueue, TScriptedAnswer AAnswer);
  Variant Next(std::deque<TScriptedAnswer>& AQueue, const std::string& AEvent);

  mutable std::mutex FLock;
  std::deque<TScriptedAnswer> FJobs;      // guarded by FLock
  std::deque<TScriptedAnswer> FStatuses;  // guarded by FLock
  std::deque<TScriptedAnswer> FFetches;   // guarded by FLock
  std::deque<TScriptedAnswer> FMetadata;  // guarded by FLock
  std::vector<std::string> FSentJobs;     // guarded by FLock
  std::vector<bool> FSentCompress;        // guarded by FLock
};

// Records each pause as "pause <ms>" and returns at once.
class TRecordingClock : public IClock {
 public:
  explicit TRecordingClock(std::shared_ptr<TEventTrace> ATrace) : FTrace(std::move(ATrace)) {}
  void Sleep(int AMilliseconds) override { FTrace->Add("pause " + std::to_string(AMilliseconds)); }

 private:
  std::shared_ptr<TEventTrace> FTrace;
};

// A job status document: "<s><status .../></s>" with the given amounts.
std::string StatusText(int ADone, int ATotal, const std::string& ATaskName = "");

// A session over the scripted transport, with the job services and the scripted user
// interaction installed for the test, the handler registry empty and the run log in a
// temporary folder.
class TServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Handles the main thread's events until the condition holds; false after 10 s.
  bool PumpUntil(const std::function<bool()>& ACondition);

  std::shared_ptr<TEventTrace> Trace = std::make_shared<TEventTrace>();
  std::shared_ptr<TScriptedConnection> Connection;
  std::shared_ptr<TScriptedInteraction> Interaction;
  std::shared_ptr<TStdThreadPool> Pool;
  TNServer Server;
  // The run log goes here during the test.
  TTempDir LogDir;

 private:
  TJobServices FPreviousServices;
  std::string FPreviousLogFolder;
};
